#pragma once

#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"
#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutor.h"

namespace zephra {

class MessageQueueThread;

// The executor of a bridge on SpiderMonkey: a JSIExecutor over a fresh SpiderMonkey runtime behind
// the reentrancy-checking decorator. It keeps the JavaScript thread's queue it was made for.
// Threading: made, used and destroyed on the JavaScript thread. Owner: NativeToJsBridge.
class SpiderMonkeyExecutor final : public JSIExecutor {
public:
    SpiderMonkeyExecutor(std::shared_ptr<jsi::Runtime> runtime, std::shared_ptr<ExecutorDelegate> delegate,
        std::shared_ptr<MessageQueueThread> jsQueue, TimeoutInvoker timeoutInvoker, RuntimeInstaller runtimeInstaller);

private:
    const std::shared_ptr<MessageQueueThread> m_jsQueue;
};

// Makes SpiderMonkey executors. The runtime is made on the calling thread, which must be the
// JavaScript thread that will use and release it; a thread holds one runtime at a time. A promise
// rejection nobody handles is logged as a script warning, "Possible Unhandled Promise Rejection
// (id: N):" with the reason and stack, unless runtimeConfig names its own receiver.
// Threading: createJSExecutor on the JavaScript thread. Owner: the batched bridge (shared).
class SpiderMonkeyExecutorFactory final : public JSExecutorFactory {
public:
    // timeoutInvoker must not be empty.
    explicit SpiderMonkeyExecutorFactory(JSIExecutor::RuntimeInstaller runtimeInstaller,
        JSIExecutor::TimeoutInvoker timeoutInvoker = JSIExecutor::defaultTimeoutInvoker,
        jsi::SpiderMonkeyRuntimeConfig runtimeConfig = {});

    std::unique_ptr<JSExecutor> createJSExecutor(std::shared_ptr<ExecutorDelegate> delegate, std::shared_ptr<MessageQueueThread> jsQueue) override;

private:
    const JSIExecutor::RuntimeInstaller m_runtimeInstaller;
    const JSIExecutor::TimeoutInvoker m_timeoutInvoker;
    const jsi::SpiderMonkeyRuntimeConfig m_runtimeConfig;
};

} // namespace zephra
