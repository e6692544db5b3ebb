#include "platform/foundation/CurlURLLibrary.h"

#include <dlfcn.h>

namespace zephra {

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CurlURLLibrary* load()
{
    // Never closed: the functions are used until the process ends.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static CurlURLLibrary s_library;
    bool complete = resolve(library, "curl_url", s_library.url) && resolve(library, "curl_url_set", s_library.set)
        && resolve(library, "curl_url_get", s_library.get) && resolve(library, "curl_url_cleanup", s_library.cleanup)
        && resolve(library, "curl_free", s_library.free);
    return complete ? &s_library : nullptr;
}

} // namespace

const CurlURLLibrary* curlURLLibrary()
{
    static const CurlURLLibrary* s_library = load();
    return s_library;
}

} // namespace zephra
