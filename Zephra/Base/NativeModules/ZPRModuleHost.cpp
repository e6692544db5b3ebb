/*
 * In debug builds only, when a host is present and the caller is off its JavaScript thread, prints
 * the caller's location and aborts the process.
 */
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"

#include <cstdio>
#include <cstdlib>

namespace zephra {

void assertOnScriptThread(const ZPRModuleHost* host, std::source_location where)
{
#ifndef NDEBUG
    if (!host || host->isScriptThread())
        return;
    std::fprintf(stderr, "%s:%u: %s must run on the JavaScript thread\n", where.file_name(), unsigned(where.line()), where.function_name());
    std::abort();
#else
    (void)host;
    (void)where;
#endif
}

} // namespace zephra
