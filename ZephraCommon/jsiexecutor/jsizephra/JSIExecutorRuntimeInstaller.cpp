/*
 * Puts two host functions on a runtime's global object, "nativeLoggingHook" and
 * "nativePerformanceNow". Each function captures only what it needs: the logging hook owns the
 * ScriptLogger passed in, and the clock captures nothing.
 */
#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutorRuntimeInstaller.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace zephra {

namespace {

// The script's levels: 0 trace ... 4 fatal.
constexpr unsigned int kHighestLogLevel = 4;

unsigned int logLevelFromValue(const jsi::Value& value)
{
    if (!value.isNumber())
        return 0;
    double level = value.getNumber();
    // The negated test sends NaN, 0 and negative numbers to 0. For example, 2.7 truncates to 2 and
    // 9 clamps to 4.
    if (!(level > 0))
        return 0;
    return level >= kHighestLogLevel ? kHighestLogLevel : static_cast<unsigned int>(level);
}

} // namespace

void installNativeLoggingHook(jsi::Runtime& runtime, ScriptLogger logger)
{
    auto hook = [logger = std::move(logger)](jsi::Runtime& runtime, const jsi::Value&, const jsi::Value* arguments, size_t count) {
        if (count != 2)
            throw std::invalid_argument("nativeLoggingHook takes 2 arguments");
        logger(arguments[0].toString(runtime).utf8(runtime), logLevelFromValue(arguments[1]));
        return jsi::Value::undefined();
    };
    runtime.global().setProperty(runtime, "nativeLoggingHook",
        jsi::Function::createFromHostFunction(runtime, jsi::PropNameID::forAscii(runtime, "nativeLoggingHook"), 2, std::move(hook)));
}

void installNativePerformanceNow(jsi::Runtime& runtime)
{
    auto now = [](jsi::Runtime&, const jsi::Value&, const jsi::Value*, size_t) {
        // The epoch of steady_clock is unspecified, so only the difference between two calls has
        // meaning.
        auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return jsi::Value(static_cast<double>(nanoseconds) / 1'000'000.0);
    };
    runtime.global().setProperty(runtime, "nativePerformanceNow",
        jsi::Function::createFromHostFunction(runtime, jsi::PropNameID::forAscii(runtime, "nativePerformanceNow"), 0, std::move(now)));
}

} // namespace zephra
