#include "platform/foundation/CurlLibrary.h"

namespace zephra {

void* curlLibraryHandle()
{
    // As a function-local static, dlopen runs once, even with concurrent callers.
    static void* s_library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    return s_library;
}

} // namespace zephra
