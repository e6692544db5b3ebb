/*
 * Holds what one view manager class needs at run time: a manager instance, creation of its views
 * and shadow views, prop setting, and the config that describes its props and events. The manager
 * is found through the bridge when there is one; otherwise it is made and owned here. A weak cache
 * under a lock keeps later lookups cheap. Two prop-block sets, one for views and one for shadow
 * views, look up declarations on the class and call back into this object for the manager and
 * default view. They send events through a route built from the same bridge and dispatcher.
 */
#include "Zephra/Views/ZPRComponentData.h"

#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/CoreModules/ZPRComponentEvent.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/Views/ZPRShadowView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "platform/ui/View.h"

namespace zephra {

namespace {

// Where events of a component go: the bridge's "EventDispatcher" module, or the dispatcher given
// when there is no bridge. Held weakly, so a handler that outlives its bridge drops its events.
struct EventRoute {
    // Checked first on each send; the dispatcher below is used only when this cannot be locked,
    // whether it was never set or its target is gone.
    std::weak_ptr<ZPRModuleHost> bridge;
    std::weak_ptr<ZPREventDispatcher> eventDispatcher;

    void send(const std::string& propName, int64_t tag, const dynamic& body) const
    {
        std::shared_ptr<ZPREventDispatcher> dispatcher;
        if (auto host = bridge.lock())
            dispatcher = std::dynamic_pointer_cast<ZPREventDispatcher>(host->moduleForName("EventDispatcher", ZPRModuleLookup::ExistingOnly));
        else
            dispatcher = eventDispatcher.lock();
        // Because of ExistingOnly, a bridge without a loaded EventDispatcher module drops the
        // event instead of creating the module.
        if (!dispatcher)
            return;
        // Only object bodies are passed on; any other body is sent as none.
        dispatcher->sendEvent(std::make_shared<ZPRComponentEvent>(propName, tag, body.isObject() ? std::optional<dynamic>(body) : std::nullopt));
    }
};

void appendEventName(dynamic& list, std::string_view name)
{
    list.push_back(ZPRNormalizeInputEventName(name));
}

// Adds one class's own declarations of one kind to a view config.
template <typename Target>
void describeDeclarations(const ZPRPropDeclarations<Target>& declarations, dynamic& config)
{
    // Events are added both to the list for their kind and to propTypes as BOOL; other props keep
    // their declared type name.
    for (const auto& declaration : declarations) {
        std::string_view type = declaration.typeName;
        if (type == kZPRDirectEventType)
            appendEventName(config.at("directEvents"), declaration.name);
        else if (type == kZPRBubblingEventType)
            appendEventName(config.at("bubblingEvents"), declaration.name);
        else if (type == kZPRCapturingEventType)
            appendEventName(config.at("capturingEvents"), declaration.name);
        config.at("propTypes").insert(declaration.name, declaration.isEvent() ? std::string("BOOL") : declaration.typeName);
    }
}

} // namespace

// The event routes copy m_bridge and m_eventDispatcher, so those members must be declared, and
// thus initialized, before the prop blocks. The blocks also capture this for the manager and the
// default view.
ZPRComponentData::ZPRComponentData(const ZPRViewManagerClass& managerClass, std::weak_ptr<ZPRModuleHost> bridge,
    std::weak_ptr<ZPREventDispatcher> eventDispatcher)
    : m_managerClass(managerClass)
    , m_name(ZPRComponentNameOfClass(*managerClass.moduleClass))
    , m_bridge(std::move(bridge))
    , m_eventDispatcher(std::move(eventDispatcher))
    , m_viewPropBlocks({
          .findDeclaration = [&managerClass](std::string_view name) { return ZPRFindViewProp(managerClass, name); },
          .events = {
              .tagOf = [](const View& view) { return zephraTag(view).value_or(0); },
              .send = [route = EventRoute { m_bridge, m_eventDispatcher }](const std::string& propName, int64_t tag,
                          const dynamic& body) { route.send(propName, tag, body); },
          },
          .manager = [this] { return manager(); },
          .defaultTarget = [this](bool ensure) { return defaultView(ensure); },
      })
    , m_shadowPropBlocks({
          .findDeclaration = [&managerClass](std::string_view name) { return ZPRFindShadowProp(managerClass, name); },
          .events = {
              .tagOf = [](const ZPRShadowView& shadowView) { return shadowView.zephraTag(); },
              .send = [route = EventRoute { m_bridge, m_eventDispatcher }](const std::string& propName, int64_t tag,
                          const dynamic& body) { route.send(propName, tag, body); },
          },
          .manager = [this] { return manager(); },
          .defaultTarget = {},
      })
{
}

ZPRComponentData::~ZPRComponentData() = default;

// Returns the cached manager while something else keeps it alive; otherwise it is looked up again.
std::shared_ptr<ZPRViewManager> ZPRComponentData::manager()
{
    {
        std::lock_guard lock(m_managerLock);
        if (auto manager = m_manager.lock())
            return manager;
    }
    // Looked up (or made) without the lock: creating a module instance runs its set-up, which may
    // call into other modules.
    std::shared_ptr<ZPRViewManager> manager;
    // With a bridge the manager is only looked up, never created, and may be null; the weak cache
    // is updated either way.
    if (auto host = m_bridge.lock()) {
        manager = std::dynamic_pointer_cast<ZPRViewManager>(
            host->moduleForName(ZPRModuleNameOfClass(*m_managerClass.moduleClass), ZPRModuleLookup::ExistingOnly));
        std::lock_guard lock(m_managerLock);
        m_manager = manager;
        return manager;
    }
    // Without a bridge an instance is made outside the lock, and only when the class has a
    // factory.
    if (m_managerClass.moduleClass->newInstance)
        manager = std::dynamic_pointer_cast<ZPRViewManager>(m_managerClass.moduleClass->newInstance());
    // Another thread may have stored a manager in the meantime; the first one stored wins, and a
    // later one goes out of scope here.
    std::lock_guard lock(m_managerLock);
    // Without a bridge the component data owns its manager; the first one made is kept.
    if (!m_bridgelessViewManager)
        m_bridgelessViewManager = std::move(manager);
    m_manager = m_bridgelessViewManager;
    return m_bridgelessViewManager;
}

std::shared_ptr<View> ZPRComponentData::createViewWithTag(std::optional<int64_t> tag, std::optional<int64_t> rootTag)
{
    // Returns null when there is no manager or it makes no view; tags are optional so that the
    // default view can be made untagged.
    std::shared_ptr<ZPRViewManager> viewManager = manager();
    std::shared_ptr<View> view = viewManager ? viewManager->view() : nullptr;
    if (!view)
        return nullptr;
    setZephraTag(*view, tag);
    setRootTag(*view, rootTag);
    view->setMultipleTouchEnabled(true);
    view->setUserInteractionEnabled(true);
    // Children of a translucent view are composited together, as one picture.
    view->layer().setAllowsGroupOpacity(true);
    return view;
}

void ZPRComponentData::setProps(const dynamic& props, const std::shared_ptr<View>& view)
{
    m_viewPropBlocks.setProps(props, view);
}

std::shared_ptr<ZPRShadowView> ZPRComponentData::createShadowViewWithTag(int64_t tag)
{
    std::shared_ptr<ZPRViewManager> viewManager = manager();
    std::shared_ptr<ZPRShadowView> shadowView = viewManager ? viewManager->shadowView() : nullptr;
    if (!shadowView)
        return nullptr;
    shadowView->setZephraTag(tag);
    shadowView->setViewName(m_name);
    return shadowView;
}

void ZPRComponentData::setProps(const dynamic& props, const std::shared_ptr<ZPRShadowView>& shadowView)
{
    m_shadowPropBlocks.setProps(props, shadowView);
}

// Made lazily and only when ensure is set; until then this returns null, and a failed creation is
// retried on the next call with ensure. m_defaultView keeps ownership of the returned view.
View* ZPRComponentData::defaultView(bool ensure)
{
    if (!m_defaultView && ensure)
        m_defaultView = createViewWithTag(std::nullopt, std::nullopt);
    return m_defaultView.get();
}

dynamic ZPRComponentData::viewConfig() const
{
    // All four keys are inserted first, because the custom event loop and describeDeclarations
    // reach them through at().
    dynamic config = dynamic::object();
    config.insert("propTypes", dynamic::object());
    config.insert("directEvents", dynamic::array());
    config.insert("bubblingEvents", dynamic::array());
    config.insert("capturingEvents", dynamic::array());
    // Custom bubbling event names come before the names from declarations.
    if (m_managerClass.customBubblingEventTypes) {
        for (const std::string& name : *m_managerClass.customBubblingEventTypes)
            appendEventName(config.at("bubblingEvents"), name);
    }
    // Only this class's own declarations are added; the superclass is named through baseModuleName
    // instead.
    describeDeclarations(*m_managerClass.viewProps, config);
    describeDeclarations(*m_managerClass.shadowProps, config);
    // baseModuleName is null for a class with no superclass.
    config.insert("baseModuleName",
        m_managerClass.superclass ? dynamic(ZPRComponentNameOfClass(*m_managerClass.superclass->moduleClass)) : dynamic(nullptr));
    return config;
}

} // namespace zephra
