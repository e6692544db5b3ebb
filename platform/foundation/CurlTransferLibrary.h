#pragma once

// libcurl's easy and multi interfaces, loaded on first use like its URL API (CurlURLLibrary.h): a
// process that never makes a request does not pay for loading libcurl and the libraries it brings.
//
// Threading: any thread. The functions keep libcurl's own rules (an easy or multi handle is used
// by one thread at a time).

#include <curl/curl.h>

namespace zephra {

struct CurlTransferLibrary {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_reset) easyReset;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_setopt) multiSetopt;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_wakeup) multiWakeup;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_cleanup) multiCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// The library's functions, loaded (and curl_global_init called) by the first call; null when
// libcurl cannot be loaded.
const CurlTransferLibrary* curlTransferLibrary();

} // namespace zephra
