#include "Zephra/CxxBridge/ZPRJSIExecutorRuntimeInstaller.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutorRuntimeInstaller.h"

namespace zephra {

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
