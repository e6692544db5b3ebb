#pragma once

// The script both halves of the benchmark run, so that they do the same work.

namespace zephra::bench {

// add3 for native-to-script calls; callNative(n) calls the global "native" n times with three
// numbers, for script-to-native calls.
inline constexpr const char* kCallScript = R"(
function add3(a, b, c) { return a + b + c; }
function callNative(n) {
    let sum = 0;
    for (let i = 0; i < n; ++i)
        sum += native(i, 1, 2);
    return sum;
}
)";

// Script-to-native calls are timed in batches of this many, each batch one call into the script.
inline constexpr int kNativeCallsPerBatch = 1000;

} // namespace zephra::bench
