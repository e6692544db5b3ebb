#include "ZephraCommon/cxxzephra/NativeToJsBridge.h"

#include "ZephraCommon/cxxzephra/JsToNativeBridge.h"
#include "ZephraCommon/cxxzephra/MessageQueueThread.h"
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"
#include "ZephraCommon/jsi/jsi/jsi.h"

#include <glog/logging.h>

#include <exception>
#include <stdexcept>
#include <thread>

namespace zephra {

namespace {

// Lets a move-only value ride in a std::function, which must be copyable.
template <typename T>
std::shared_ptr<T> holder(T&& value)
{
    return std::make_shared<T>(std::move(value));
}

// The native call invoker handed out by getDecoratedNativeCallInvoker.
class DecoratedNativeCallInvoker final : public CallInvoker {
public:
    DecoratedNativeCallInvoker(std::weak_ptr<JsToNativeBridge> delegate, std::shared_ptr<CallInvoker> nativeInvoker)
        : m_delegate(std::move(delegate))
        , m_nativeInvoker(std::move(nativeInvoker))
    {
    }

    void invokeAsync(std::function<void()>&& function) override
    {
        if (auto delegate = m_delegate.lock())
            delegate->recordNativeCall();
        m_nativeInvoker->invokeAsync(std::move(function));
    }

    void invokeSync(std::function<void()>&& function) override { m_nativeInvoker->invokeSync(std::move(function)); }

private:
    const std::weak_ptr<JsToNativeBridge> m_delegate;
    const std::shared_ptr<CallInvoker> m_nativeInvoker;
};

} // namespace

NativeToJsBridge::NativeToJsBridge(JSExecutorFactory& executorFactory, std::shared_ptr<ModuleRegistry> registry,
    std::shared_ptr<MessageQueueThread> jsQueue, std::shared_ptr<InstanceCallback> callback)
    : m_destroyed(std::make_shared<std::atomic<bool>>(false))
    , m_delegate(std::make_shared<JsToNativeBridge>(std::move(registry), std::move(callback)))
    , m_executor(executorFactory.createJSExecutor(m_delegate, jsQueue))
    , m_executorForTasks(m_executor.get())
    , m_scriptContext(m_executor->scriptContext())
    , m_executorMessageQueueThread(std::move(jsQueue))
    , m_inspectable(m_executor->isInspectable())
{
}

NativeToJsBridge::~NativeToJsBridge()
{
    CHECK(*m_destroyed) << "NativeToJsBridge::destroy() must be called before deallocating the NativeToJsBridge!";
}

void NativeToJsBridge::initializeRuntime()
{
    runOnExecutorQueue([](JSExecutor& executor) { executor.initializeRuntime(); });
}

void NativeToJsBridge::loadBundle(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> script, std::string sourceURL)
{
    auto registryHolder = holder(std::move(bundleRegistry));
    auto scriptHolder = holder(std::move(script));
    // Tasks reach this object only after seeing m_destroyed clear, which destroy() sets before the
    // object can go away.
    runOnExecutorQueue([this, registryHolder, scriptHolder, sourceURL = std::move(sourceURL)](JSExecutor& executor) mutable {
        loadBundleOnCurrentThread(executor, std::move(*registryHolder), std::move(*scriptHolder), std::move(sourceURL));
    });
}

void NativeToJsBridge::loadBundleSync(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> script, std::string sourceURL)
{
    // The runtime belongs to the JavaScript thread (the engine binds it to the thread that made
    // it), so the load runs there: inline when called on it, with the caller waiting otherwise.
    // Its failure is rethrown here; a script error becomes a plain runtime error first, on the
    // JavaScript thread, because it holds a script value that must not be released elsewhere.
    std::thread::id caller = std::this_thread::get_id();
    std::exception_ptr failure;
    bool ran = false;
    m_executorMessageQueueThread->runOnQueueSync([&] {
        ran = true;
        try {
            loadBundleOnCurrentThread(*m_executorForTasks, std::move(bundleRegistry), std::move(script), std::move(sourceURL));
        } catch (const jsi::JSIException& error) {
            failure = std::this_thread::get_id() == caller ? std::current_exception() : std::make_exception_ptr(std::runtime_error(error.what()));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    if (!ran)
        throw std::runtime_error("Attempt to call loadBundleSync: the JavaScript queue has stopped");
}

void NativeToJsBridge::loadBundleOnCurrentThread(JSExecutor& executor, std::unique_ptr<RAMBundleRegistry> bundleRegistry,
    std::unique_ptr<const JSBigString> script, std::string sourceURL)
{
    try {
        if (bundleRegistry)
            executor.setBundleRegistry(std::move(bundleRegistry));
        executor.loadBundle(std::move(script), std::move(sourceURL));
    } catch (...) {
        m_applicationScriptHasFailure.store(true);
        throw;
    }
}

void NativeToJsBridge::callFunction(std::string moduleName, std::string functionName, dynamic&& arguments)
{
    auto argumentsHolder = holder(std::move(arguments));
    runOnExecutorQueue([this, moduleName = std::move(moduleName), functionName = std::move(functionName), argumentsHolder](JSExecutor& executor) {
        if (m_applicationScriptHasFailure.load()) {
            LOG(ERROR) << "Attempting to call JS function on a bad application bundle: " << moduleName << "." << functionName << "()";
            throw std::runtime_error("Attempting to call JS function on a bad application bundle: " + moduleName + "." + functionName + "()");
        }
        executor.callFunction(moduleName, functionName, *argumentsHolder);
    });
}

void NativeToJsBridge::invokeCallback(double callbackId, dynamic&& arguments)
{
    auto argumentsHolder = holder(std::move(arguments));
    runOnExecutorQueue([this, callbackId, argumentsHolder](JSExecutor& executor) {
        if (m_applicationScriptHasFailure.load()) {
            LOG(ERROR) << "Attempting to call JS callback on a bad application bundle: " << callbackId;
            throw std::runtime_error("Attempting to invoke JS callback on a bad application bundle.");
        }
        executor.invokeCallback(callbackId, *argumentsHolder);
    });
}

void NativeToJsBridge::registerBundle(uint32_t bundleId, const std::string& bundlePath)
{
    runOnExecutorQueue([bundleId, bundlePath](JSExecutor& executor) { executor.registerBundle(bundleId, bundlePath); });
}

void NativeToJsBridge::setGlobalFromJson(std::string propertyName, std::unique_ptr<const JSBigString> json)
{
    auto jsonHolder = holder(std::move(json));
    runOnExecutorQueue([propertyName = std::move(propertyName), jsonHolder](JSExecutor& executor) mutable {
        executor.setGlobalFromJson(propertyName, std::move(*jsonHolder));
    });
}

void NativeToJsBridge::handleMemoryPressure(int level)
{
    runOnExecutorQueue([level](JSExecutor& executor) { executor.handleMemoryPressure(level); });
}

void NativeToJsBridge::runOnExecutorQueue(std::function<void(JSExecutor&)>&& task)
{
    if (m_destroyed->load())
        return;
    // The executor lives until destroy() releases it on the JavaScript thread, after setting the
    // flag; a task that finds the flag clear there still has it.
    JSExecutor* executor = m_executorForTasks;
    m_executorMessageQueueThread->runOnQueue([destroyed = m_destroyed, executor, task = std::move(task)] {
        if (destroyed->load())
            return;
        task(*executor);
    });
}

bool NativeToJsBridge::isBatchActive() const
{
    return m_delegate->isBatchActive();
}

jsi::Runtime* NativeToJsBridge::scriptContext() const
{
    return m_scriptContext.load();
}

std::shared_ptr<CallInvoker> NativeToJsBridge::getDecoratedNativeCallInvoker(std::shared_ptr<CallInvoker> nativeInvoker) const
{
    return std::make_shared<DecoratedNativeCallInvoker>(m_delegate, std::move(nativeInvoker));
}

void NativeToJsBridge::destroy()
{
    // Every task queued before this returns at once from now on.
    m_destroyed->store(true);
    m_scriptContext.store(nullptr);
    m_executorMessageQueueThread->runOnQueueSync([this] {
        m_executor->destroyExecutor();
        m_executorMessageQueueThread->quitSynchronous();
        m_executor.reset();
    });
    if (m_executor) {
        // The queue had already stopped, so the executor could not be released on its thread. A
        // runtime must die on the thread that made it; leaving it is the lesser harm.
        LOG(ERROR) << "NativeToJsBridge::destroy(): the JavaScript queue has stopped; the executor is left unreleased";
        (void)m_executor.release();
    }
}

} // namespace zephra
