/*
 * Times how long each labelled batch takes from the end of its script work to the end of the
 * mounting step that shows it. markScriptEnd appends a mark with a steady-clock stamp. armMount,
 * on the shadow queue, arms the earliest unarmed mark with that label and registers the observer
 * the first time. Before each mounting step, willPerformMounting claims every armed, unclaimed
 * mark and queues a UI block that stores the elapsed milliseconds. pendingCount and results read
 * the marks, all under m_lock.
 */
#include "bench/uimanager/ZPRMountingProbe.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Modules/ZPRUIManagerObserverCoordinator.h"

#include <malloc.h>

namespace zephra {

class ZPRMountingProbe::Observer final : public ZPRUIManagerObserver {
public:
    explicit Observer(ZPRMountingProbe& probe)
        : m_probe(probe)
    {
    }
    void uiManagerWillPerformMounting(ZPRUIManager& manager) override { m_probe.willPerformMounting(manager); }

private:
    // The probe owns the observer and outlives every notification (the coordinator holds it weakly).
    ZPRMountingProbe& m_probe;
};

ZPRMountingProbe::ZPRMountingProbe()
    : m_observer(std::make_shared<Observer>(*this))
{
}

ZPRMountingProbe::~ZPRMountingProbe() = default;

std::vector<ZPRExportedMethod> ZPRMountingProbe::exportedMethods()
{
    using P = ZPRMountingProbe;
    return {
        ZPRExportSync<&P::markScriptEnd, "markScriptEnd:(NSString *)label">(),
        ZPRExport<&P::armMount, "armMount:(NSString *)label">(),
        ZPRExportSync<&P::pendingCount, "pendingCount">(),
        ZPRExportSync<&P::results, "results">(),
        ZPRExportSync<&P::heapBytes, "heapBytes">(),
    };
}

std::shared_ptr<DispatchQueue> ZPRMountingProbe::methodQueue() const
{
    return ZPRShadowQueue();
}

std::shared_ptr<ZPRUIManager> ZPRMountingProbe::uiManager() const
{
    std::shared_ptr<ZPRModuleHost> host = bridge();
    // Null when the module has no bridge, or when the module found under "UIManager" is not a
    // ZPRUIManager.
    return host ? std::dynamic_pointer_cast<ZPRUIManager>(host->moduleForName("UIManager", ZPRModuleLookup::LoadIfMissing)) : nullptr;
}

void ZPRMountingProbe::markScriptEnd(std::string label)
{
    std::lock_guard lock(m_lock);
    m_marks.push_back({ std::move(label), Clock::now() });
}

void ZPRMountingProbe::armMount(std::string label)
{
    {
        std::lock_guard lock(m_lock);
        bool found = false;
        for (Mark& mark : m_marks) {
            // Takes the earliest mark with this label that is not yet armed, so two
            // markScriptEnd("a") calls need two armMount("a") calls.
            if (!mark.armed && mark.label == label) {
                mark.armed = true;
                found = true;
                break;
            }
        }
        if (!found) {
            ZPRLogError("armMount(%s) without markScriptEnd", label.c_str());
            return;
        }
        // m_observing is set under the lock before the observer is added, so only the first armed
        // mark registers it. It stays set even when no UI manager is found, so later calls do not
        // retry.
        if (m_observing)
            return;
        m_observing = true;
    }
    if (std::shared_ptr<ZPRUIManager> manager = uiManager())
        manager->observerCoordinator().addObserver(m_observer);
    else
        ZPRLogError("MountingProbe: this bridge has no UI manager");
}

void ZPRMountingProbe::willPerformMounting(ZPRUIManager& manager)
{
    // Every armed mark belongs to the batch this mounting step ends: armMount ran on this queue
    // after the batch's UI manager calls and before its end.
    std::vector<size_t> armed;
    {
        std::lock_guard lock(m_lock);
        for (size_t i = 0; i < m_marks.size(); ++i) {
            // taken stops a later mounting step from stamping the same mark again. The stored
            // indices stay valid because marks are only ever appended.
            if (m_marks[i].armed && !m_marks[i].taken) {
                m_marks[i].taken = true;
                armed.push_back(i);
            }
        }
    }
    if (armed.empty())
        return;
    manager.addUIBlock([this, armed](auto&&...) {
        Clock::time_point end = Clock::now();
        std::lock_guard lock(m_lock);
        for (size_t i : armed) {
            // For example, a mark stamped at 100.0 ms whose block runs at 112.5 ms records 12.5.
            m_marks[i].milliseconds = std::chrono::duration<double, std::milli>(end - m_marks[i].scriptEnd).count();
            m_marks[i].mounted = true;
        }
    });
}

double ZPRMountingProbe::pendingCount()
{
    std::lock_guard lock(m_lock);
    size_t pending = 0;
    for (const Mark& mark : m_marks)
        pending += mark.armed && !mark.mounted;
    return double(pending);
}

dynamic ZPRMountingProbe::results()
{
    std::lock_guard lock(m_lock);
    dynamic list = dynamic::array();
    for (const Mark& mark : m_marks) {
        // Marks that never mounted are left out; finished ones come in markScriptEnd order.
        if (!mark.mounted)
            continue;
        dynamic entry = dynamic::object("label", mark.label);
        entry.insert("milliseconds", mark.milliseconds);
        list.push_back(std::move(entry));
    }
    return list;
}

double ZPRMountingProbe::heapBytes()
{
    return double(mallinfo2().uordblks);
}

void ZPRRegisterMountingProbe()
{
    ZPRAddModuleClass<ZPRMountingProbe>();
}

} // namespace zephra
