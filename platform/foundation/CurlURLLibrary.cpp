/*
 * Resolves libcurl's URL functions into one static table on first use; callers get that table, or
 * null if any function failed to resolve.
 */
#include "platform/foundation/CurlURLLibrary.h"

#include "platform/foundation/CurlLibrary.h"

namespace zephra {

namespace {

const CurlURLLibrary* load()
{
    static CurlURLLibrary s_library;
    bool complete = resolveCurlFunction("curl_url", s_library.url) && resolveCurlFunction("curl_url_set", s_library.set)
        && resolveCurlFunction("curl_url_get", s_library.get) && resolveCurlFunction("curl_url_cleanup", s_library.cleanup)
        && resolveCurlFunction("curl_free", s_library.free);
    return complete ? &s_library : nullptr;
}

} // namespace

const CurlURLLibrary* curlURLLibrary()
{
    // A function-local static, so load runs once and a failed load stays null for every later
    // call.
    static const CurlURLLibrary* s_library = load();
    return s_library;
}

} // namespace zephra
