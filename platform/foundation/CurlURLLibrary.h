#pragma once

// libcurl's URL API, loaded on first use. libcurl brings some thirty libraries with it (TLS,
// Kerberos, LDAP, SSH, compression); loading them costs a process about 25 ms of CPU and 5 MB of
// memory, which a process that never meets a URL with an authority (an application started from
// its bundle file) need not pay.
//
// Threading: any thread.

#include <curl/curl.h>

namespace zephra {

struct CurlURLLibrary {
    decltype(&curl_url) url;
    decltype(&curl_url_set) set;
    decltype(&curl_url_get) get;
    decltype(&curl_url_cleanup) cleanup;
    decltype(&curl_free) free;
};

// The library's functions, loaded by the first call; null when libcurl cannot be loaded.
const CurlURLLibrary* curlURLLibrary();

} // namespace zephra
