/*
 * On the first call, resolves each libcurl transfer function into one static table and runs
 * libcurl's global set-up once. A missing function or a failed set-up gives null to every caller
 * for the rest of the process.
 */
#include "platform/foundation/CurlTransferLibrary.h"

#include "platform/foundation/CurlLibrary.h"

namespace zephra {

namespace {

const CurlTransferLibrary* load()
{
    static CurlTransferLibrary s_library;
    CurlTransferLibrary& l = s_library;
    // The && chain stops at the first missing function; the table may then be partly filled, but
    // load returns null instead of it.
    bool complete = resolveCurlFunction("curl_global_init", l.globalInit) && resolveCurlFunction("curl_easy_init", l.easyInit)
        && resolveCurlFunction("curl_easy_setopt", l.easySetopt) && resolveCurlFunction("curl_easy_getinfo", l.easyGetinfo)
        && resolveCurlFunction("curl_easy_cleanup", l.easyCleanup) && resolveCurlFunction("curl_easy_reset", l.easyReset)
        && resolveCurlFunction("curl_easy_strerror", l.easyStrerror) && resolveCurlFunction("curl_multi_init", l.multiInit)
        && resolveCurlFunction("curl_multi_setopt", l.multiSetopt) && resolveCurlFunction("curl_multi_add_handle", l.multiAddHandle)
        && resolveCurlFunction("curl_multi_remove_handle", l.multiRemoveHandle) && resolveCurlFunction("curl_multi_perform", l.multiPerform)
        && resolveCurlFunction("curl_multi_poll", l.multiPoll) && resolveCurlFunction("curl_multi_wakeup", l.multiWakeup)
        && resolveCurlFunction("curl_multi_info_read", l.multiInfoRead) && resolveCurlFunction("curl_multi_cleanup", l.multiCleanup)
        && resolveCurlFunction("curl_slist_append", l.slistAppend) && resolveCurlFunction("curl_slist_free_all", l.slistFreeAll);
    if (!complete)
        return nullptr;
    // Done once, before any handle exists: libcurl's global set-up is not thread-safe.
    if (l.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &s_library;
}

} // namespace

const CurlTransferLibrary* curlTransferLibrary()
{
    // Static initialisation runs load once, even with concurrent callers, and its result is kept;
    // a null result is also kept, so a failed load is never retried.
    static const CurlTransferLibrary* s_library = load();
    return s_library;
}

} // namespace zephra
