/*
 * Supplies the base view manager's bubbling event names and its plain ZPRView. Its methods run on
 * the shadow queue of the bridge's UI manager module whenever that module can be found.
 */
#include "Zephra/Views/ZPRViewManager.h"

#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewManagerOwner.h"

namespace zephra {

std::vector<std::string> ZPRViewManager::customBubblingEventTypes()
{
    return { "press", "change", "focus", "blur", "submitEditing", "endEditing", "keyPress", "touchStart", "touchMove", "touchCancel",
        "touchEnd" };
}

std::shared_ptr<ZPRViewManagerOwner> ZPRViewManager::viewManagerOwner() const
{
    std::shared_ptr<ZPRModuleHost> host = bridge();
    if (!host)
        return nullptr;
    // Also null when no module named UIManager exists or when that module is not a
    // ZPRViewManagerOwner.
    return std::dynamic_pointer_cast<ZPRViewManagerOwner>(host->moduleForName("UIManager", ZPRModuleLookup::ExistingOnly));
}

std::shared_ptr<DispatchQueue> ZPRViewManager::methodQueue() const
{
    if (auto owner = viewManagerOwner()) {
        if (auto queue = owner->shadowQueue())
            return queue;
    }
    // With no host, no owner, or no queue yet, the base module's queue is used.
    return ZPRBridgeModule::methodQueue();
}

std::shared_ptr<View> ZPRViewManager::view()
{
    return ZPRView::make();
}

} // namespace zephra
