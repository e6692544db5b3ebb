#pragma once

// Shared by the fuzz targets: a failed property check ends the run with a message, so that the
// fuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, message)                                                        \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, \
                message, #condition);                                                         \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)
