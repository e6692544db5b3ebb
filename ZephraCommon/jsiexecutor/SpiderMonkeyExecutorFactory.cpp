#include "ZephraCommon/jsiexecutor/SpiderMonkeyExecutorFactory.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "ZephraCommon/jsi/DecoratedRuntime.h"

#include <glog/logging.h>

#include <cstdint>
#include <memory>

namespace zephra {

namespace {

// Logs each unhandled promise rejection of one runtime as a script warning: a numbered heading,
// the reason, and the stack of the rejection when one is known.
std::function<void(const std::string&, const std::string&)> unhandledRejectionLogger()
{
    auto nextId = std::make_shared<uint64_t>(0); // Only the runtime's thread calls the logger.
    return [nextId](const std::string& reason, const std::string& stack) {
        std::string message = "Possible Unhandled Promise Rejection (id: " + std::to_string((*nextId)++) + "):\n" + reason;
        if (!stack.empty()) {
            message += "\n";
            message.append(stack, 0, stack.find_last_not_of('\n') + 1);
        }
        ZPRLogJavaScript(ZPRLogLevelWarning, message);
    };
}

} // namespace

SpiderMonkeyExecutor::SpiderMonkeyExecutor(std::shared_ptr<jsi::Runtime> runtime, std::shared_ptr<ExecutorDelegate> delegate,
    std::shared_ptr<MessageQueueThread> jsQueue, TimeoutInvoker timeoutInvoker, RuntimeInstaller runtimeInstaller)
    : JSIExecutor(std::move(runtime), std::move(delegate), std::move(timeoutInvoker), std::move(runtimeInstaller))
    , m_jsQueue(std::move(jsQueue))
{
}

SpiderMonkeyExecutorFactory::SpiderMonkeyExecutorFactory(JSIExecutor::RuntimeInstaller runtimeInstaller,
    JSIExecutor::TimeoutInvoker timeoutInvoker, jsi::SpiderMonkeyRuntimeConfig runtimeConfig)
    : m_runtimeInstaller(std::move(runtimeInstaller))
    , m_timeoutInvoker(std::move(timeoutInvoker))
    , m_runtimeConfig(std::move(runtimeConfig))
{
    CHECK(m_timeoutInvoker) << "SpiderMonkeyExecutorFactory needs a timeout invoker";
}

std::unique_ptr<JSExecutor> SpiderMonkeyExecutorFactory::createJSExecutor(std::shared_ptr<ExecutorDelegate> delegate, std::shared_ptr<MessageQueueThread> jsQueue)
{
    // 1. The runtime, for this thread; rejections nobody handles are logged unless the config
    //    sends them elsewhere.
    jsi::SpiderMonkeyRuntimeConfig config = m_runtimeConfig;
    if (!config.onUnhandledRejection)
        config.onUnhandledRejection = unhandledRejectionLogger();
    std::shared_ptr<jsi::Runtime> engine = jsi::makeSpiderMonkeyRuntime(config);
    // 2. Behind the check that no two threads are ever inside it.
    auto runtime = std::make_shared<jsi::DecoratedRuntime>(std::move(engine));
    // 3. The engine's name, where the script's error reporting looks for it.
    jsi::Object errorPrototype = runtime->global().getPropertyAsObject(*runtime, "Error").getPropertyAsObject(*runtime, "prototype");
    errorPrototype.setProperty(*runtime, "jsEngine", jsi::kSpiderMonkeyEngineName);
    // 4. The executor.
    return std::make_unique<SpiderMonkeyExecutor>(std::move(runtime), std::move(delegate), std::move(jsQueue), m_timeoutInvoker, m_runtimeInstaller);
}

} // namespace zephra
