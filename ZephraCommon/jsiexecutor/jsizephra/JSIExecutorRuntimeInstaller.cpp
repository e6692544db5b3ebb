#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutorRuntimeInstaller.h"

#include "Zephra/Base/ZPRLog.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace zephra {

namespace {

unsigned int logLevelFromValue(const jsi::Value& value)
{
    if (!value.isNumber())
        return 0;
    double level = value.getNumber();
    if (!(level > 0))
        return 0;
    return level >= ZPRLogLevelFatal ? static_cast<unsigned int>(ZPRLogLevelFatal) : static_cast<unsigned int>(level);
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
        auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return jsi::Value(static_cast<double>(nanoseconds) / 1'000'000.0);
    };
    runtime.global().setProperty(runtime, "nativePerformanceNow",
        jsi::Function::createFromHostFunction(runtime, jsi::PropNameID::forAscii(runtime, "nativePerformanceNow"), 0, std::move(now)));
}

JSIExecutor::RuntimeInstaller ZPRJSIExecutorRuntimeInstaller(JSIExecutor::RuntimeInstaller runtimeInstallerToWrap)
{
    return [runtimeInstallerToWrap = std::move(runtimeInstallerToWrap)](jsi::Runtime& runtime) {
        installNativeLoggingHook(runtime, [](const std::string& message, unsigned int level) { ZPRLogJavaScript(level, message); });
        installNativePerformanceNow(runtime);
        if (runtimeInstallerToWrap)
            runtimeInstallerToWrap(runtime);
    };
}

} // namespace zephra
