#pragma once

// The libcurl shared library, opened on first use and shared by the URL API (CurlURLLibrary.h)
// and the transfer interfaces (CurlTransferLibrary.h).
//
// Threading: any thread.

#include <dlfcn.h>

namespace zephra {

// The library's handle, opened by the first call and never closed (its functions are used until
// the process ends); null when libcurl cannot be loaded.
void* curlLibraryHandle();

// Looks up one of libcurl's functions by name into function; false when the library or the
// function is missing.
template <typename Function>
bool resolveCurlFunction(const char* name, Function& function)
{
    void* library = curlLibraryHandle();
    function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return function != nullptr;
}

} // namespace zephra
