/*
 * Adapts one module record to the bridge core's NativeModule interface. Names, method entries and
 * constants are read from the record. invoke checks the method id and arguments on the calling
 * thread, then runs the call inline on the script thread or queues it on the module's queue.
 * invokeSync also requires a synchronous method and runs it inline. Every call goes through
 * invokeInner, which takes the bridge and record through weak references, so a queued call whose
 * bridge or record has gone away is skipped.
 */
#include "Zephra/CxxModule/ZPRNativeModule.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "platform/dispatch/DispatchBatch.h"
#include "platform/foundation/Exception.h"

#include <stdexcept>
#include <typeinfo>

namespace zephra {

namespace {

// Runs one call of the method with that id; none when the bridge or the record is gone, the
// bridge is no longer valid, or the module has no instance. Exceptions from the method are logged
// at fatal level and raised again.
std::optional<dynamic> invokeInner(const std::weak_ptr<ZPRModuleHost>& weakBridge, const std::weak_ptr<ZPRModuleData>& weakModuleData,
    unsigned int methodId, dynamic arguments)
{
    auto bridge = weakBridge.lock();
    auto moduleData = weakModuleData.lock();
    // An invalidated bridge counts the same as a destroyed one: the call is skipped.
    if (!bridge || !bridge->isValid() || !moduleData)
        return std::nullopt;
    const auto& methods = moduleData->methods();
    // The id is checked again here because the queued task runs later than the check in methodAt.
    if (methodId >= methods.size())
        return std::nullopt;
    std::shared_ptr<ZPRBridgeModule> instance = moduleData->instance();
    if (!instance)
        return std::nullopt;
    try {
        // The arguments are converted to platform values for the method, and its result is
        // converted back to dynamic.
        return ZPRDynamicToValue(methods[methodId]->invoke(bridge, *instance, ZPRDynamicToValue(std::move(arguments))));
    } catch (const Exception& exception) {
        // Exceptions whose name starts with ZPRFatalExceptionName are raised again without this
        // log line; all others are logged first.
        if (!exception.name().starts_with(ZPRFatalExceptionName))
            ZPRLogNative(ZPRLogLevelFatal, __FILE__, __LINE__, "%s: %s", exception.name().c_str(), exception.reason().c_str());
        throw;
    } catch (const std::exception& exception) {
        // typeid gives the dynamic type, so a subclass such as std::invalid_argument is logged
        // under its own type name.
        ZPRLogNative(ZPRLogLevelFatal, __FILE__, __LINE__, "%s: %s", typeid(exception).name(), exception.what());
        throw;
    }
}

} // namespace

ZPRNativeModule::ZPRNativeModule(std::weak_ptr<ZPRModuleHost> bridge, std::shared_ptr<ZPRModuleData> moduleData)
    : m_bridge(std::move(bridge))
    , m_moduleData(std::move(moduleData))
{
}

std::string ZPRNativeModule::name()
{
    return m_moduleData->name();
}

std::string ZPRNativeModule::syncMethodName(unsigned int methodId)
{
    const auto& methods = m_moduleData->methods();
    // For example, id 5 on a module with 3 methods gives "methodId 5 out of range [0..3) in module
    // " followed by the module name.
    if (methodId >= methods.size())
        throw std::invalid_argument("methodId " + std::to_string(methodId) + " out of range [0.." + std::to_string(methods.size()) + ") in module " + name());
    return methods[methodId]->JSMethodName();
}

std::vector<MethodEntry> ZPRNativeModule::methods()
{
    std::vector<MethodEntry> entries;
    for (const auto& method : m_moduleData->methods())
        entries.push_back({ method->JSMethodName(), ZPRFunctionTypeName(method->functionType()) });
    return entries;
}

dynamic ZPRNativeModule::getConstants()
{
    return ZPRValueToDynamic(m_moduleData->exportedConstants());
}

// Validates before anything is queued, so bad input throws on the caller's thread, not on the
// method queue.
std::shared_ptr<ZPRBridgeMethod> ZPRNativeModule::methodAt(unsigned int methodId, const dynamic& arguments)
{
    const auto& methods = m_moduleData->methods();
    if (methodId >= methods.size()) {
        throw std::invalid_argument("methodId " + std::to_string(methodId) + " out of range [0.." + std::to_string(methods.size())
            + ") in module " + name());
    }
    if (!arguments.isArray()) {
        throw std::invalid_argument(std::string("method parameters should be array, but are ") + arguments.typeName() + " (" + name() + "."
            + methods[methodId]->JSMethodName() + ")");
    }
    return methods[methodId];
}

void ZPRNativeModule::invoke(unsigned int methodId, dynamic&& arguments, int)
{
    // Only the check matters here; the returned method is not used, and the callId parameter is
    // ignored.
    methodAt(methodId, arguments);
    std::shared_ptr<DispatchQueue> queue = m_moduleData->methodQueue();
    // The record is captured weakly, so a call queued after the record has been released does
    // nothing.
    auto task = [bridge = m_bridge, moduleData = std::weak_ptr<ZPRModuleData>(m_moduleData), methodId,
                    arguments = std::move(arguments)]() mutable { invokeInner(bridge, moduleData, methodId, std::move(arguments)); };
    if (ZPRIsScriptThreadQueue(queue)) {
        // Whatever this method posts must come after the calls before it.
        DispatchBatch::flush();
        task();
    } else if (queue) {
        // The call joins the current dispatch batch for that queue instead of being sent on its
        // own.
        DispatchBatch::async(queue, std::move(task));
    } else {
        // With no method queue the call is only logged at info level and never runs.
        ZPRLogInfo("Attempted to invoke `%u` (method ID) on `%s` (NativeModule name) without a method queue.", methodId, name().c_str());
    }
}

std::optional<dynamic> ZPRNativeModule::invokeSync(unsigned int methodId, dynamic&& arguments)
{
    auto method = methodAt(methodId, arguments);
    if (method->functionType() != ZPRFunctionType::Sync) {
        throw std::invalid_argument("Method " + name() + "." + method->JSMethodName() + " is asynchronous but invoked synchronously");
    }
    // The call runs on the calling thread and yields no value when the bridge, record or instance
    // is gone.
    return invokeInner(m_bridge, m_moduleData, methodId, std::move(arguments));
}

std::vector<std::unique_ptr<NativeModule>> createNativeModules(const std::vector<std::shared_ptr<ZPRModuleData>>& modules,
    const std::weak_ptr<ZPRModuleHost>& bridge)
{
    std::vector<std::unique_ptr<NativeModule>> adapters;
    // One adapter per record, in the same order, all sharing the same weak bridge.
    adapters.reserve(modules.size());
    for (const auto& moduleData : modules)
        adapters.push_back(std::make_unique<ZPRNativeModule>(bridge, moduleData));
    return adapters;
}

} // namespace zephra
