/*
 * Builds the callbacks a script runtime is set up with. One installer adds the native logging and
 * performance-now hooks before running a wrapped installer. The other returns a logger that
 * numbers and reports unhandled promise rejections.
 */
#include "Zephra/CxxBridge/ZPRJSIExecutorRuntimeInstaller.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutorRuntimeInstaller.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zephra {

std::function<void(const std::string&, const std::string&)> ZPRUnhandledRejectionLogger()
{
    // The counter is shared through a pointer, so every copy of the returned std::function draws
    // from one sequence starting at 0.
    auto nextId = std::make_shared<uint64_t>(0); // Only the runtime's thread calls the logger.
    return [nextId](const std::string& reason, const std::string& stack) {
        std::string message = "Possible Unhandled Promise Rejection (id: " + std::to_string((*nextId)++) + "):\n" + reason;
        if (!stack.empty()) {
            message += "\n";
            // Trailing newlines are trimmed. For example, "at f\n\n" gives find_last_not_of = 3,
            // so 4 characters, "at f", are appended.
            message.append(stack, 0, stack.find_last_not_of('\n') + 1);
        }
        ZPRLogJavaScript(ZPRLogLevelWarning, message);
    };
}

JSIExecutor::RuntimeInstaller ZPRJSIExecutorRuntimeInstaller(JSIExecutor::RuntimeInstaller runtimeInstallerToWrap)
{
    return [runtimeInstallerToWrap = std::move(runtimeInstallerToWrap)](jsi::Runtime& runtime) {
        // The hook receives (message, level), and ZPRLogJavaScript takes them in the opposite
        // order.
        installNativeLoggingHook(runtime, [](const std::string& message, unsigned int level) { ZPRLogJavaScript(level, message); });
        installNativePerformanceNow(runtime);
        // The wrapped installer runs last, when both hooks are already installed; an empty one is
        // skipped.
        if (runtimeInstallerToWrap)
            runtimeInstallerToWrap(runtime);
    };
}

} // namespace zephra
