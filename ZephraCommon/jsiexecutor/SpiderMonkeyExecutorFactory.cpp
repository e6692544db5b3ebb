#include "ZephraCommon/jsiexecutor/SpiderMonkeyExecutorFactory.h"

#include "ZephraCommon/jsi/DecoratedRuntime.h"

#include <glog/logging.h>

#include <cstdint>
#include <memory>

namespace zephra {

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
    // 1. The runtime, for this thread; rejections nobody handles go where the config sends them.
    std::shared_ptr<jsi::Runtime> engine = jsi::makeSpiderMonkeyRuntime(m_runtimeConfig);
    // 2. Behind the check that no two threads are ever inside it.
    auto runtime = std::make_shared<jsi::DecoratedRuntime>(std::move(engine));
    // 3. The engine's name, where the script's error reporting looks for it.
    jsi::Object errorPrototype = runtime->global().getPropertyAsObject(*runtime, "Error").getPropertyAsObject(*runtime, "prototype");
    errorPrototype.setProperty(*runtime, "jsEngine", jsi::kSpiderMonkeyEngineName);
    // 4. The executor.
    return std::make_unique<SpiderMonkeyExecutor>(std::move(runtime), std::move(delegate), std::move(jsQueue), m_timeoutInvoker, m_runtimeInstaller);
}

} // namespace zephra
