// The batched bridge's module tables: registration of the ready-made instances and of the module
// classes, preparation of the main-queue modules, the core registry, late classes and look-ups.

#include "Zephra/CxxBridge/ZPRCxxBridge.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRViewHosting.h"
#include "Zephra/CxxModule/ZPRNativeModule.h"
#include "ZephraCommon/cxxzephra/Instance.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainQueue.h"

#include <glog/logging.h>

#include <cinttypes>
#include <exception>

namespace zephra {

std::vector<std::shared_ptr<ZPRModuleData>> ZPRCxxBridge::moduleDataByID() const
{
    std::lock_guard lock(m_modulesLock);
    return m_moduleDataByID;
}

// Returns null for an unknown name. The lock is released before the caller uses the record, and
// registerModulesForClasses may later point the same name at a different record.
std::shared_ptr<ZPRModuleData> ZPRCxxBridge::moduleDataForName(const std::string& name) const
{
    std::lock_guard lock(m_modulesLock);
    auto found = m_moduleDataByName.find(name);
    return found == m_moduleDataByName.end() ? nullptr : found->second;
}

// Index i here matches index i of moduleDataByID(), because every append to the two tables happens
// together under m_modulesLock.
std::vector<const ZPRModuleClass*> ZPRCxxBridge::moduleClasses() const
{
    std::lock_guard lock(m_modulesLock);
    return m_moduleClassesByID;
}

// A delegate that implements ZPRBridgeDelegateExtraModules takes precedence over the parent's
// module provider. With no parent, no ready-made modules are registered at all.
void ZPRCxxBridge::registerExtraModules()
{
    std::vector<ZPRReadyModule> readyModules;
    auto parent = m_parent.lock();
    if (auto* extra = dynamic_cast<ZPRBridgeDelegateExtraModules*>(delegate().get()); extra && parent)
        readyModules = extra->extraModulesForBridge(*parent);
    else if (parent && parent->moduleProvider())
        readyModules = parent->moduleProvider()();

    for (auto& ready : readyModules) {
        if (!ready.moduleClass || !ready.instance) {
            ZPRLogError("A ready-made module without a class or an instance was handed to the bridge; it is skipped");
            continue;
        }
        // The record wraps an instance that already exists, so hasInstance() is true for it from
        // the start.
        auto record = std::make_shared<ZPRModuleData>(*ready.moduleClass, ready.instance, weak_from_this(), m_services);
        std::lock_guard lock(m_modulesLock);
        // A second ready-made module with the same name replaces the name entry, but both records
        // stay in the id-ordered tables.
        m_moduleDataByName[record->name()] = record;
        m_moduleClassesByID.push_back(ready.moduleClass);
        m_moduleDataByID.push_back(record);
    }
}

// A name that is already taken is kept by the earlier record when that record has an instance or
// the discovery is Late. Otherwise the new class takes the name only if its newInstance gives a
// value. Example: AtStart classes A and B are both named Foo, and A's record has no instance. If
// B's newInstance returns non-null, B's record takes Foo, and a warning is logged if A's
// newInstance would also succeed. Both records remain in the id tables.
std::vector<std::shared_ptr<ZPRModuleData>> ZPRCxxBridge::registerModulesForClasses(const std::vector<const ZPRModuleClass*>& classes,
    ModuleDiscovery discovery)
{
    std::vector<std::shared_ptr<ZPRModuleData>> newRecords;
    std::vector<const ZPRModuleClass*> newClasses;
    for (const ZPRModuleClass* moduleClass : classes) {
        std::string name = ZPRModuleNameOfClass(*moduleClass);
        if (auto earlier = moduleDataForName(name)) {
            if (earlier->hasInstance() || discovery == ModuleDiscovery::Late)
                continue;
            // Test instances decide whether the later class may take the name; they are dropped at once.
            if (!moduleClass->newInstance || !moduleClass->newInstance())
                continue;
            const ZPRModuleClass& earlierClass = earlier->moduleClass();
            if (earlierClass.newInstance && earlierClass.newInstance()) {
                ZPRLogWarn("Attempted to register ZPRBridgeModule class %s for the name '%s', but name was already registered by class %s",
                    moduleClass->className.c_str(), name.c_str(), earlierClass.className.c_str());
            }
        }
        // The record is made without an instance. Its name entry is written at once, so a later
        // class in the same list already sees it at the lookup above.
        auto record = std::make_shared<ZPRModuleData>(*moduleClass, weak_from_this(), m_services);
        {
            std::lock_guard lock(m_modulesLock);
            m_moduleDataByName[name] = record;
        }
        newClasses.push_back(moduleClass);
        newRecords.push_back(record);
    }
    // The id tables are extended under one lock at the end, so another thread may briefly find a
    // name whose record is not yet in moduleDataByID().
    std::lock_guard lock(m_modulesLock);
    m_moduleClassesByID.insert(m_moduleClassesByID.end(), newClasses.begin(), newClasses.end());
    m_moduleDataByID.insert(m_moduleDataByID.end(), newRecords.begin(), newRecords.end());
    return newRecords;
}

std::vector<std::shared_ptr<ZPRModuleData>> ZPRCxxBridge::initializeModules(const std::vector<const ZPRModuleClass*>& classes,
    const std::shared_ptr<DispatchGroup>& group, ModuleDiscovery discovery)
{
    auto newRecords = registerModulesForClasses(classes, discovery);
    // Late classes are only registered. AtStart walks every record, including ones from earlier
    // calls, not just the new ones.
    if (discovery == ModuleDiscovery::AtStart) {
        // Ready-made instances are set up here, unless they need the main queue and this is not it.
        for (const auto& record : moduleDataByID()) {
            if (record->hasInstance() && (!record->requiresMainQueueSetup() || ZPRIsOnMainQueue()))
                record->instance();
        }
        // This flag is set before the main-queue set-ups are queued, so moduleSetupComplete() can
        // be true while those set-ups are still pending.
        m_moduleSetupComplete = true;
        prepareModulesWithDispatchGroup(group);
    }
    return newRecords;
}

// Each record that needs main-queue setup gets its instance and constants on the main queue. With
// a group, the start sequence waits for that work; without one, it is fire-and-forget.
void ZPRCxxBridge::prepareModulesWithDispatchGroup(const std::shared_ptr<DispatchGroup>& group)
{
    m_performanceLogger->setValue(0, ZPRPerfMainQueueModuleSetup);
    uint32_t count = 0;
    for (const auto& record : moduleDataByID()) {
        if (!record->requiresMainQueueSetup())
            continue;
        // The record is held strongly but the bridge only weakly. Work that runs after the bridge
        // is gone or invalid does nothing.
        auto work = [weakSelf = weak_from_this(), record, logger = m_performanceLogger] {
            auto self = weakSelf.lock();
            if (!self || !self->isValid())
                return;
            logger->appendStartForTag(ZPRPerfMainQueueModuleSetup);
            record->instance();
            record->gatherConstants();
            logger->appendStopForTag(ZPRPerfMainQueueModuleSetup);
        };
        if (group)
            group->async(mainQueue(), std::move(work));
        else
            mainQueue()->async(std::move(work));
        // Counts work that has been queued, not work that has finished.
        ++count;
    }
    {
        std::lock_guard lock(m_modulesLock);
        m_modulesInitializedOnMainQueue = count;
    }
    m_performanceLogger->setValue(count, ZPRPerfMainQueueModuleCount);
}

// Returns null on an invalid bridge. The registry gets a snapshot of all records in id order,
// which includes classes added earlier through registerAdditionalModuleClasses.
std::shared_ptr<ModuleRegistry> ZPRCxxBridge::buildModuleRegistryLocked(const std::unique_lock<std::mutex>& registryLock)
{
    DCHECK(registryLock.owns_lock() && registryLock.mutex() == &m_moduleRegistryLock) << "the module registry lock must be held";
    if (!isValid())
        return nullptr;
    m_performanceLogger->markStartForTag(ZPRPerfModuleRegistryBuild);
    // Answers false when the bridge is gone, the parent is gone, or the delegate does not
    // implement ZPRBridgeDelegateModuleLoading. Otherwise the delegate's didNotFindModule decides.
    ModuleNotFoundCallback notFound = [weakSelf = weak_from_this()](const std::string& name) {
        auto self = weakSelf.lock();
        if (!self)
            return false;
        auto parent = self->parent();
        auto* loading = dynamic_cast<ZPRBridgeDelegateModuleLoading*>(self->delegate().get());
        return loading && parent && loading->didNotFindModule(*parent, name);
    };
    auto registry = std::make_shared<ModuleRegistry>(createNativeModules(moduleDataByID(), weak_from_this()), std::move(notFound));
    m_performanceLogger->markStopForTag(ZPRPerfModuleRegistryBuild);
    return registry;
}

void ZPRCxxBridge::registerAdditionalModuleClasses(const std::vector<const ZPRModuleClass*>& classes)
{
    std::lock_guard lock(m_moduleRegistryLock);
    // Before the registry exists, the classes are only recorded. They reach the core registry
    // through the snapshot that buildModuleRegistryLocked takes.
    if (!m_moduleRegistryCreated) {
        registerModulesForClasses(classes, ModuleDiscovery::AtStart);
        return;
    }
    auto newRecords = initializeModules(classes, nullptr, ModuleDiscovery::Late);
    auto core = instance();
    auto registry = core ? core->moduleRegistry() : nullptr;
    auto messageThread = jsMessageThread();
    // The new records stay in the module tables even when there is no registry or message thread
    // to hand them to.
    if (!registry || !messageThread || newRecords.empty())
        return;
    // The script reads the registry on its own thread without a lock, so the new modules join it
    // there. A name the script already asked for and did not find is refused to the caller.
    auto modules = std::make_shared<std::vector<std::unique_ptr<NativeModule>>>(createNativeModules(newRecords, weak_from_this()));
    // The work runs on the message thread, so an exception is caught there and rethrown on the
    // calling thread. The records stay in the tables either way.
    std::exception_ptr failure;
    messageThread->runOnQueueSync([&] {
        try {
            registry->addModules(std::move(*modules));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

// ExistingOnly never consults the delegate. LoadIfMissing asks didNotFindModule, unless the bridge
// has been invalidated, and looks the name up again when it answers true.
std::shared_ptr<ZPRBridgeModule> ZPRCxxBridge::moduleForName(const std::string& name, ZPRModuleLookup lookup)
{
    auto record = moduleDataForName(name);
    if (lookup == ZPRModuleLookup::LoadIfMissing && !record) {
        if (m_didInvalidate)
            return nullptr;
        auto parent = m_parent.lock();
        auto* loading = dynamic_cast<ZPRBridgeDelegateModuleLoading*>(delegate().get());
        if (loading && parent && loading->didNotFindModule(*parent, name))
            record = moduleDataForName(name);
        else
            ZPRLogError("Unable to find module for %s", name.c_str());
    }
    // instance() is asked for even when hasInstance() is false, unlike moduleIsInitialized.
    return record ? record->instance() : nullptr;
}

std::shared_ptr<ZPRBridgeModule> ZPRCxxBridge::moduleForClass(const ZPRModuleClass& moduleClass)
{
    // The lookup goes by the class's name, so if another class took that name, that class's
    // instance is returned.
    return moduleForName(ZPRModuleNameOfClass(moduleClass), ZPRModuleLookup::LoadIfMissing);
}

bool ZPRCxxBridge::moduleIsInitialized(const ZPRModuleClass& moduleClass)
{
    auto record = moduleDataForName(ZPRModuleNameOfClass(moduleClass));
    return record && record->hasInstance();
}

void ZPRCxxBridge::registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>& module, ZPRModuleData& moduleData)
{
    // Does nothing when there is no display link.
    if (auto link = displayLink())
        link->registerModuleForFrameUpdates(module, moduleData);
}

std::shared_ptr<void> ZPRCxxBridge::parentBridge() const
{
    return m_parent.lock();
}

std::string ZPRCxxBridge::bundleURL() const
{
    auto parent = m_parent.lock();
    auto url = parent ? parent->bundleURL() : std::nullopt;
    // Empty when the parent is gone or has no bundle URL.
    return url ? url->absoluteString() : std::string();
}

void ZPRCxxBridge::setBundleURL(std::string url)
{
    // An empty string clears the parent's bundle URL; any other string goes through URL::parse.
    // Does nothing once the parent is gone.
    if (auto parent = m_parent.lock())
        parent->setBundleURL(url.empty() ? std::nullopt : URL::parse(url));
}

std::string ZPRCxxBridge::sourceURLFromDelegate() const
{
    auto parent = m_parent.lock();
    auto host = delegate();
    // Empty when the parent or delegate is gone, or when the delegate gives no URL.
    if (!parent || !host)
        return {};
    auto url = host->sourceURLForBridge(*parent);
    return url ? url->absoluteString() : std::string();
}

std::shared_ptr<void> ZPRCxxBridge::viewForZephraTag(int64_t zephraTag)
{
    // ExistingOnly means a missing UIManager is never loaded through the delegate. The module must
    // also implement ZPRViewHosting.
    auto host = std::dynamic_pointer_cast<ZPRViewHosting>(moduleForName("UIManager", ZPRModuleLookup::ExistingOnly));
    if (!host) {
        ZPRLogWarn("No view for tag %" PRId64 ": this bridge has no UI manager", zephraTag);
        return nullptr;
    }
    return host->hostedViewForZephraTag(zephraTag);
}

void ZPRCxxBridge::addUIBlock(std::function<void()> block)
{
    auto host = std::dynamic_pointer_cast<ZPRViewHosting>(moduleForName("UIManager", ZPRModuleLookup::ExistingOnly));
    // Without a hosting UIManager the block is never run.
    if (!host) {
        ZPRLogWarn("A UI block was dropped: this bridge has no UI manager");
        return;
    }
    host->addHostedUIBlock(std::move(block));
}

} // namespace zephra
