#include "platform/foundation/CurlTransferLibrary.h"

#include <dlfcn.h>

namespace zephra {

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CurlTransferLibrary* load()
{
    // Never closed: the functions are used until the process ends.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static CurlTransferLibrary s_library;
    CurlTransferLibrary& l = s_library;
    bool complete = resolve(library, "curl_global_init", l.globalInit) && resolve(library, "curl_easy_init", l.easyInit)
        && resolve(library, "curl_easy_setopt", l.easySetopt) && resolve(library, "curl_easy_getinfo", l.easyGetinfo)
        && resolve(library, "curl_easy_cleanup", l.easyCleanup)
        && resolve(library, "curl_easy_reset", l.easyReset) && resolve(library, "curl_easy_strerror", l.easyStrerror)
        && resolve(library, "curl_multi_init", l.multiInit) && resolve(library, "curl_multi_setopt", l.multiSetopt)
        && resolve(library, "curl_multi_add_handle", l.multiAddHandle)
        && resolve(library, "curl_multi_remove_handle", l.multiRemoveHandle)
        && resolve(library, "curl_multi_perform", l.multiPerform) && resolve(library, "curl_multi_poll", l.multiPoll)
        && resolve(library, "curl_multi_wakeup", l.multiWakeup) && resolve(library, "curl_multi_info_read", l.multiInfoRead)
        && resolve(library, "curl_multi_cleanup", l.multiCleanup) && resolve(library, "curl_slist_append", l.slistAppend)
        && resolve(library, "curl_slist_free_all", l.slistFreeAll);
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
    static const CurlTransferLibrary* s_library = load();
    return s_library;
}

} // namespace zephra
