#pragma once

// What the UI manager keeps for one view manager class: the component's name, how to make its
// views and shadow views, the cached prop blocks that apply the script's props to them, and the
// view config that describes the component to the script.
//
// Threading: createViewWithTag(), setProps() for views and the view prop cache on the main queue;
// createShadowViewWithTag(), setProps() for shadow views and the shadow prop cache on the shadow
// queue; name(), managerClass(), manager() and viewConfig() from any thread. Event handlers made
// for event props may be called from either queue; they only hand an event to the dispatcher.
// Owner: the UI manager (one per manager class and bridge).

#include "Zephra/Views/ZPRPropBlockCache.h"
#include "Zephra/Views/ZPRViewManagerClass.h"
#include "dynamic/dynamic.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zephra {

class View;
class ZPREventDispatcher;
class ZPRModuleHost;
class ZPRShadowView;
class ZPRViewManager;

class ZPRComponentData {
public:
    // Without a bridge, events go to eventDispatcher and the component data makes its own manager.
    ZPRComponentData(const ZPRViewManagerClass& managerClass, std::weak_ptr<ZPRModuleHost> bridge,
        std::weak_ptr<ZPREventDispatcher> eventDispatcher = {});
    ~ZPRComponentData();
    ZPRComponentData(const ZPRComponentData&) = delete;
    ZPRComponentData& operator=(const ZPRComponentData&) = delete;

    // Any thread.
    const std::string& name() const { return m_name; }
    const ZPRViewManagerClass& managerClass() const { return m_managerClass; }
    // The bridge's instance of the manager class, looked up on first use and held weakly (or the
    // component data's own manager when there is no bridge); null when there is none.
    std::shared_ptr<ZPRViewManager> manager();
    // {propTypes, directEvents, bubblingEvents, capturingEvents, baseModuleName} of the manager
    // class's own declarations.
    dynamic viewConfig() const;

    // Called on the main queue.
    // A new view of the component with its tags, touches and interaction on, and group opacity.
    std::shared_ptr<View> createViewWithTag(std::optional<int64_t> tag, std::optional<int64_t> rootTag);
    void setProps(const dynamic& props, const std::shared_ptr<View>& view);

    // Called on the shadow queue.
    std::shared_ptr<ZPRShadowView> createShadowViewWithTag(int64_t tag);
    void setProps(const dynamic& props, const std::shared_ptr<ZPRShadowView>& shadowView);

private:
    // The pristine view custom setters reset props from; made when ensure is true and there is
    // none yet. Main queue.
    View* defaultView(bool ensure);
    void sendEvent(const std::string& propName, int64_t tag, const dynamic& body) const;

    const ZPRViewManagerClass& m_managerClass;
    const std::string m_name;
    const std::weak_ptr<ZPRModuleHost> m_bridge;
    const std::weak_ptr<ZPREventDispatcher> m_eventDispatcher;

    std::mutex m_managerLock;
    std::weak_ptr<ZPRViewManager> m_manager; // Guarded by m_managerLock.
    std::shared_ptr<ZPRViewManager> m_bridgelessViewManager; // Guarded by m_managerLock.

    std::shared_ptr<View> m_defaultView; // Main queue only.
    ZPRPropBlockCache<View> m_viewPropBlocks; // Main queue only.
    ZPRPropBlockCache<ZPRShadowView> m_shadowPropBlocks; // Shadow queue only.
};

} // namespace zephra
