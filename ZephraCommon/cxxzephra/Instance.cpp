/*
 * Forwards everything native code asks of the script to a NativeToJsBridge that exists only once
 * initializeBridge has run on the JavaScript thread. m_lock guards the callback, the bridge and
 * the module registry, and every accessor copies the shared pointer out under it, so the bridge is
 * used without holding the lock. m_syncLock, m_syncCondition and m_syncReady let synchronous loads
 * wait for initialisation to finish. JSCallInvoker holds work handed in early and queues it once
 * the bridge is set. Before initialisation, calls are dropped with a warning, asynchronous loads
 * throw, and synchronous loads block.
 */
#include "ZephraCommon/cxxzephra/Instance.h"

#include "ZephraCommon/cxxzephra/MessageQueueThread.h"
#include "ZephraCommon/cxxzephra/NativeToJsBridge.h"
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"

#include <glog/logging.h>

#include <stdexcept>

namespace zephra {

// The invoker exists from construction, so scriptCallInvoker can be handed out before
// initializeBridge; until then it only buffers.
Instance::Instance()
    : m_jsCallInvoker(std::make_shared<JSCallInvoker>())
{
}

Instance::~Instance()
{
    // Teardown starts with the native-to-script bridge: queued tasks stop, and the executor goes
    // on the JavaScript thread.
    if (auto bridge = nativeToJsBridge())
        bridge->destroy();
}

void Instance::initializeBridge(std::shared_ptr<InstanceCallback> callback, std::shared_ptr<JSExecutorFactory> executorFactory,
    std::shared_ptr<MessageQueueThread> jsQueue, std::shared_ptr<ModuleRegistry> moduleRegistry)
{
    // 1. Keep the callback and the registry.
    {
        std::lock_guard lock(m_lock);
        m_callback = callback;
        m_moduleRegistry = moduleRegistry;
    }

    // 2. On the JavaScript thread (inline: the caller is on it), make the bridge and queue the
    // runtime's set-up, which thereby runs before any load queued later.
    jsQueue->runOnQueueSync([&] {
        // The lambda captures locals by reference, which holds only because runOnQueueSync runs it
        // before returning.
        auto bridge = std::make_shared<NativeToJsBridge>(*executorFactory, moduleRegistry, jsQueue, callback);
        {
            std::lock_guard lock(m_lock);
            // Once published, nativeToJsBridge() is non-null for other threads, so their calls
            // reach the bridge from here on.
            m_nativeToJsBridge = bridge;
        }
        bridge->initializeRuntime();
        // Work handed in before now runs after the runtime's set-up, in order.
        m_jsCallInvoker->setNativeToJsBridgeAndFlushCalls(bridge);

        // m_syncReady is set only after the runtime set-up and the flush of buffered work.
        // notify_all wakes every synchronous load already waiting.
        std::lock_guard lock(m_syncLock);
        m_syncReady = true;
        m_syncCondition.notify_all();
    });

    // 3. The bridge must exist now.
    CHECK(nativeToJsBridge()) << "Instance::initializeBridge: the JavaScript queue did not run the set-up";
}

void Instance::loadScriptText(std::unique_ptr<const JSBigString> script, std::string sourceURL, ScriptLoad mode)
{
    loadBundle(nullptr, std::move(script), std::move(sourceURL), mode);
}

void Instance::loadIndexedBundle(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> startupScript,
    std::string sourceURL, ScriptLoad mode)
{
    loadBundle(std::move(bundleRegistry), std::move(startupScript), std::move(sourceURL), mode);
}

void Instance::loadBundle(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> script,
    std::string sourceURL, ScriptLoad mode)
{
    // A synchronous load blocks until initialisation instead of failing when it comes early.
    if (mode == ScriptLoad::Synchronous) {
        waitForNativeToJsBridge()->loadBundleSync(std::move(bundleRegistry), std::move(script), std::move(sourceURL));
        return;
    }
    auto bridge = nativeToJsBridge();
    // An asynchronous load has nothing to queue on before initialisation, so it fails loudly
    // rather than being dropped.
    if (!bridge)
        throw std::logic_error("Attempt to call loadBundle: on uninitialized bridge");
    bridge->loadBundle(std::move(bundleRegistry), std::move(script), std::move(sourceURL));
}

void Instance::registerBundle(uint32_t bundleId, const std::string& bundlePath)
{
    if (auto bridge = nativeToJsBridge())
        bridge->registerBundle(bundleId, bundlePath);
    else
        LOG(WARNING) << "Instance::registerBundle before initialisation: segment " << bundleId << " is dropped";
}

void Instance::setGlobalFromJson(std::string propertyName, std::unique_ptr<const JSBigString> json)
{
    if (auto bridge = nativeToJsBridge())
        bridge->setGlobalFromJson(std::move(propertyName), std::move(json));
    else
        LOG(WARNING) << "Instance::setGlobalFromJson before initialisation: global " << propertyName << " is not set";
}

void Instance::callScriptFunction(std::string moduleName, std::string functionName, dynamic&& arguments)
{
    auto bridge = nativeToJsBridge();
    if (!bridge) {
        LOG(WARNING) << "Instance::callScriptFunction before initialisation: " << moduleName << "." << functionName << " is dropped";
        return;
    }
    // The callback hears of the call on the caller's thread before the call is queued on the
    // bridge.
    callback()->pendingCallAdded();
    bridge->callFunction(std::move(moduleName), std::move(functionName), std::move(arguments));
}

void Instance::callScriptCallback(uint64_t callbackId, dynamic&& arguments)
{
    auto bridge = nativeToJsBridge();
    if (!bridge) {
        LOG(WARNING) << "Instance::callScriptCallback before initialisation: callback " << callbackId << " is dropped";
        return;
    }
    callback()->pendingCallAdded();
    // JSExecutor::invokeCallback takes the id as a double, the script's number type.
    bridge->invokeCallback(static_cast<double>(callbackId), std::move(arguments));
}

void Instance::handleMemoryPressure(int level)
{
    if (auto bridge = nativeToJsBridge())
        bridge->handleMemoryPressure(level);
}

jsi::Runtime* Instance::scriptContext() const
{
    auto bridge = nativeToJsBridge();
    return bridge ? bridge->scriptContext() : nullptr;
}

bool Instance::isInspectable() const
{
    auto bridge = nativeToJsBridge();
    return bridge && bridge->isInspectable();
}

bool Instance::isBatchActive() const
{
    auto bridge = nativeToJsBridge();
    return bridge && bridge->isBatchActive();
}

std::shared_ptr<ModuleRegistry> Instance::moduleRegistry() const
{
    std::lock_guard lock(m_lock);
    return m_moduleRegistry;
}

std::shared_ptr<CallInvoker> Instance::getDecoratedNativeCallInvoker(std::shared_ptr<CallInvoker> nativeInvoker) const
{
    auto bridge = nativeToJsBridge();
    return bridge ? bridge->getDecoratedNativeCallInvoker(std::move(nativeInvoker)) : nullptr;
}

std::shared_ptr<NativeToJsBridge> Instance::nativeToJsBridge() const
{
    std::lock_guard lock(m_lock);
    return m_nativeToJsBridge;
}

std::shared_ptr<InstanceCallback> Instance::callback() const
{
    std::lock_guard lock(m_lock);
    return m_callback;
}

std::shared_ptr<NativeToJsBridge> Instance::waitForNativeToJsBridge() const
{
    std::unique_lock lock(m_syncLock);
    // The predicate returns at once if initialisation already finished, and it re-waits on
    // spurious wake-ups.
    m_syncCondition.wait(lock, [&] { return m_syncReady; });
    return nativeToJsBridge();
}

// ---- The script call invoker ----

void Instance::JSCallInvoker::setNativeToJsBridgeAndFlushCalls(std::weak_ptr<NativeToJsBridge> nativeToJsBridge)
{
    std::lock_guard lock(m_lock);
    // Clearing the flag and draining the buffer happen under the same lock as invokeAsync. Any
    // concurrent call therefore lands in the buffer before the drain or is scheduled after every
    // buffered item, keeping the order.
    m_shouldBuffer = false;
    m_nativeToJsBridge = std::move(nativeToJsBridge);
    while (!m_buffer.empty()) {
        // Draining from the front keeps the order in which the work was handed in.
        scheduleAsyncLocked(std::move(m_buffer.front()));
        m_buffer.pop_front();
    }
}

void Instance::JSCallInvoker::invokeAsync(std::function<void()>&& function)
{
    std::lock_guard lock(m_lock);
    // Before the bridge is set, work is only stored.
    if (m_shouldBuffer) {
        m_buffer.push_back(std::move(function));
        return;
    }
    scheduleAsyncLocked(std::move(function));
}

void Instance::JSCallInvoker::invokeSync(std::function<void()>&&)
{
    throw std::runtime_error("Synchronous native -> JS calls are currently not supported.");
}

void Instance::JSCallInvoker::scheduleAsyncLocked(std::function<void()>&& function)
{
    // Posting only queues the work; nothing runs under the lock.
    if (auto bridge = m_nativeToJsBridge.lock())
        bridge->runOnExecutorQueue([function = std::move(function)](JSExecutor&) { function(); });
}

} // namespace zephra
