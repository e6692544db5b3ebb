/*
 * Tests what component data does for a view manager class: the component names it derives, the
 * view configs of base and subclass managers, the views and shadow views it makes, how it sends
 * props to each kind and resets them on null, and how event props become handlers that reach the
 * event dispatcher. ZPRSliderManager and ZPRFancySliderManager declare props and events of their
 * own on top of ZPRViewManager's. RecordingObserver collects every event the dispatcher is about
 * to send, under a lock, because both queues send events. The last test serves modules by name
 * through ModulesByNameHost, with FakeUIManager recording the native IDs it is told about.
 */
#include "Zephra/Views/ZPRComponentData.h"

#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/Views/ZPRDynamicObject.h"
#include "Zephra/Views/ZPRShadowView.h"
#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "Zephra/Views/ZPRViewManagerOwner.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <map>
#include <set>

namespace zephra {
namespace {

// Lets test props read as object literals whose keys keep their given order, which matters where
// two props write the same field.
constexpr auto props = &ZPRObjectOf;

// A manager with props of its own of both kinds and events of two kinds.
class ZPRSliderManager : public ZPRViewManager {
public:
    using ZPRThisModuleClass = ZPRSliderManager;
    using ZPRModuleSuperclass = ZPRViewManager;
    // An empty module name makes the component name come from the class name, so
    // "ZPRSliderManager" gives "ZPRSlider", as in the NameRules table.
    static std::string_view moduleName() { return ""; }

    // Holds only the props this class declares; ZPRViewManager's props are inherited, and the
    // slider's view config lists only these plus its shadow props.
    static const ZPRViewPropDeclarations& viewPropDeclarations()
    {
        static const ZPRViewPropDeclarations s_props = [] {
            ZPRViewPropDeclarations props;
            // "value" writes the view's alpha through its getter and setter, so a value of 0.5
            // gives an alpha of 0.5 in PropsReachTheirKindOnly.
            props.push_back(ZPRKeyPathProp<View, View, double>(
                "value", "CGFloat", "alpha", [](View& view) { return view.alpha(); }, [](View& view, double value) { view.setAlpha(value); }));
            // The handler is stored in the view's onPointerDown slot; the view config lists the
            // event as "topValueChange" among the bubbling events and the prop as "BOOL".
            props.push_back(ZPREventProp<View, ZPRView>(
                "onValueChange", kZPRBubblingEventType, "", [](ZPRView& view, ZPRDirectEventBlock block) { view.onPointerDown = std::move(block); }));
            // A direct event type puts "topSlidingComplete" in directEvents rather than
            // bubblingEvents.
            props.push_back(ZPREventProp<View, ZPRView>("onSlidingComplete", kZPRDirectEventType, "",
                [](ZPRView& view, ZPRDirectEventBlock block) { view.onMagicTap = std::move(block); }));
            return props;
        }();
        return s_props;
    }
    static const ZPRShadowPropDeclarations& shadowPropDeclarations()
    {
        static const ZPRShadowPropDeclarations s_props = [] {
            ZPRShadowPropDeclarations props;
            // trackLength writes the shadow view's width, so a later "width" in the same props
            // replaces it.
            props.push_back(ZPRKeyPathProp<ZPRShadowView, ZPRShadowView, YGValue>(
                "trackLength", "YGValue", "width", [](ZPRShadowView& view) { return view.width(); },
                [](ZPRShadowView& view, YGValue value) { view.setWidth(value); }));
            // A shadow custom setter gets the raw value, null included, and no pristine view.
            props.push_back(ZPRCustomProp<ZPRShadowView>(
                "thumbInset", "CGFloat", [](ZPRViewManager&, const dynamic& value, ZPRShadowView& view, ZPRShadowView* defaultView) {
                    EXPECT_EQ(defaultView, nullptr);
                    // Null clears the padding to an undefined YGValue; any other value is taken as
                    // points.
                    view.setPaddingStart(value.isNull() ? YGValue {} : YGValue::point(static_cast<float>(value.asDouble())));
                }));
            return props;
        }();
        return s_props;
    }
};

// A manager two levels down, with a declared name and extra bubbling events of its own.
class ZPRFancySliderManager : public ZPRSliderManager {
public:
    using ZPRThisModuleClass = ZPRFancySliderManager;
    using ZPRModuleSuperclass = ZPRSliderManager;
    // The declared name wins over the class name and loses its "Manager" suffix, giving
    // "FancySlider"; its baseModuleName is the superclass's component, "ZPRSlider".
    static std::string_view moduleName() { return "FancySliderManager"; }

    static const ZPRViewPropDeclarations& viewPropDeclarations()
    {
        static const ZPRViewPropDeclarations s_props = [] {
            ZPRViewPropDeclarations props;
            // An ignored prop still appears in propTypes with its declared type, "float".
            props.push_back(ZPRIgnoredProp<View>("spinSpeed", "float"));
            return props;
        }();
        return s_props;
    }
    // "spin" reaches the view config as "topSpin" in bubblingEvents, although no prop declares it.
    static std::vector<std::string> customBubblingEventTypes() { return { "spin" }; }
};

// A bridge module that does not derive from ZPRViewManager, for which ZPRViewManagerClassFor gives
// null.
class ZPRNotAViewManager : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
};

TEST(ComponentData, NameRules)
{
    struct Case {
        const char* className;
        const char* declaredModuleName;
        const char* componentName;
    };
    // Traced rules: "ZPRViewManager" drops a trailing "Manager" to give "ZPRView"; "AIRMap" has no
    // suffix and is kept as is; "FancyManager" overrides "Anything"; "ZPRManagerless" keeps its
    // inner "Manager"; "ZPRManagerManager" loses only one suffix.
    const Case cases[] = {
        { "ZPRViewManager", "", "ZPRView" },
        { "ZPRSliderManager", "", "ZPRSlider" },
        { "MapManager", "AIRMap", "AIRMap" },
        { "Anything", "FancyManager", "Fancy" },
        { "ZPRManagerless", "", "ZPRManagerless" },
        { "ZPRManagerManager", "", "ZPRManager" },
    };
    for (const Case& c : cases) {
        ZPRModuleClass moduleClass;
        moduleClass.className = c.className;
        moduleClass.declaredModuleName = c.declaredModuleName;
        EXPECT_EQ(ZPRComponentNameOfClass(moduleClass), c.componentName) << c.className << " / " << c.declaredModuleName;
    }
    // The module name drops the "ZPR" prefix too; WithABridge registers the manager under this
    // "ViewManager" key.
    EXPECT_EQ(ZPRModuleNameOfClass(ZPRModuleClassOf<ZPRViewManager>()), "ViewManager");
    // An empty bridge is enough here: the name is fixed at construction from the class alone.
    EXPECT_EQ(ZPRComponentData(ZPRViewManagerClassOf<ZPRViewManager>(), {}).name(), "ZPRView");
    EXPECT_EQ(ZPRComponentData(ZPRViewManagerClassOf<ZPRSliderManager>(), {}).name(), "ZPRSlider");
    EXPECT_EQ(ZPRComponentData(ZPRViewManagerClassOf<ZPRFancySliderManager>(), {}).name(), "FancySlider");
}

TEST(ComponentData, ViewManagerClassesAreToldApart)
{
    const ZPRViewManagerClass& slider = ZPRViewManagerClassOf<ZPRSliderManager>();
    // The lookup must return the very record ZPRViewManagerClassOf gives, so the comparison is by
    // address.
    EXPECT_EQ(ZPRViewManagerClassFor(ZPRModuleClassOf<ZPRSliderManager>()), &slider);
    EXPECT_EQ(slider.superclass, &ZPRViewManagerClassOf<ZPRViewManager>());
    EXPECT_EQ(ZPRViewManagerClassFor(ZPRModuleClassOf<ZPRNotAViewManager>()), nullptr);
}

// Gathers names into a set so the checks ignore order; duplicate names would collapse into one.
std::set<std::string> namesOf(const dynamic& list)
{
    std::set<std::string> names;
    for (const dynamic& name : list.getArray())
        names.insert(name.getString());
    return names;
}

TEST(ComponentData, BaseViewConfig)
{
    // The base manager has no view manager above it, so its baseModuleName is null.
    dynamic config = ZPRComponentData(ZPRViewManagerClassOf<ZPRViewManager>(), {}).viewConfig();
    EXPECT_TRUE(config.at("baseModuleName").isNull());
    EXPECT_EQ(namesOf(config.at("directEvents")),
        (std::set<std::string> { "topAccessibilityAction", "topAccessibilityTap", "topMagicTap", "topAccessibilityEscape", "topLayout" }));
    EXPECT_EQ(namesOf(config.at("capturingEvents")), (std::set<std::string> { "topPointerEnter", "topPointerLeave" }));
    // The manager's extra bubbling events come first, then its bubbling event props.
    const std::vector<std::string> customFirst = { "topPress", "topChange", "topFocus", "topBlur", "topSubmitEditing", "topEndEditing",
        "topKeyPress", "topTouchStart", "topTouchMove", "topTouchCancel", "topTouchEnd" };
    const dynamic& bubbling = config.at("bubblingEvents");
    // Eleven extra bubbling events plus six from bubbling event props; only "topPointerOut" among
    // the six is checked by name.
    ASSERT_EQ(bubbling.size(), customFirst.size() + 6);
    for (size_t i = 0; i < customFirst.size(); ++i)
        EXPECT_EQ(bubbling.at(i).getString(), customFirst[i]);
    EXPECT_EQ(namesOf(config.at("bubblingEvents")).count("topPointerOut"), 1u);

    struct PropType {
        const char* name;
        const char* type;
    };
    const PropType types[] = {
        { "opacity", "CGFloat" }, { "nativeID", "NSString *" }, { "transform", "CATransform3D" }, { "accessibilityRole", "UIAccessibilityTraits" },
        { "onLayout", "BOOL" }, { "onPointerEnter", "BOOL" }, { "width", "YGValue" }, { "borderWidth", "float" }, { "overflow", "YGOverflow" },
        { "display", "YGDisplay" }, { "direction", "YGDirection" }, { "onTouchEnd", "BOOL" }, { "hitSlop", "UIEdgeInsets" },
    };
    const dynamic& propTypes = config.at("propTypes");
    for (const PropType& type : types) {
        const dynamic* found = propTypes.get_ptr(type.name);
        // ASSERT stops the test at the first missing prop, since the dereference below would fail
        // without it.
        ASSERT_TRUE(found) << type.name;
        EXPECT_EQ(found->getString(), type.type) << type.name;
    }
}

TEST(ComponentData, SubclassViewConfigsListOnlyTheirOwnProps)
{
    struct Case {
        const char* name;
        const ZPRViewManagerClass& managerClass;
        dynamic expected;
    };
    // Each expected propTypes holds view and shadow declarations together, with event props typed
    // "BOOL" and nothing inherited.
    const Case cases[] = {
        { "one level down", ZPRViewManagerClassOf<ZPRSliderManager>(),
            props({ { "propTypes", props({ { "value", "CGFloat" }, { "onValueChange", "BOOL" }, { "onSlidingComplete", "BOOL" }, { "trackLength", "YGValue" },
                                   { "thumbInset", "CGFloat" } }) },
                { "directEvents", dynamic::array("topSlidingComplete") }, { "bubblingEvents", dynamic::array("topValueChange") },
                { "capturingEvents", dynamic::array() }, { "baseModuleName", "ZPRView" } }) },
        { "two levels down", ZPRViewManagerClassOf<ZPRFancySliderManager>(),
            props({ { "propTypes", props({ { "spinSpeed", "float" } }) }, { "directEvents", dynamic::array() },
                { "bubblingEvents", dynamic::array("topSpin") }, { "capturingEvents", dynamic::array() }, { "baseModuleName", "ZPRSlider" } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second component data is built only to print the actual config as JSON when the
        // comparison fails.
        EXPECT_EQ(ZPRComponentData(c.managerClass, {}).viewConfig(), c.expected) << toJson(ZPRComponentData(c.managerClass, {}).viewConfig());
    }
}

TEST(ComponentData, CreatesViewsAndShadowViews)
{
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRSliderManager>(), {});
    // Tag 12 with root tag 11, read back below through zephraTag and rootTag.
    std::shared_ptr<View> view = componentData.createViewWithTag(12, 11);
    ASSERT_TRUE(view);
    EXPECT_EQ(zephraTag(*view), 12);
    EXPECT_EQ(rootTag(*view), 11);
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_TRUE(view->layer().allowsGroupOpacity());

    std::shared_ptr<ZPRShadowView> shadowView = componentData.createShadowViewWithTag(12);
    ASSERT_TRUE(shadowView);
    EXPECT_EQ(shadowView->zephraTag(), 12);
    // The shadow view carries the component name, not the manager class name.
    EXPECT_EQ(shadowView->viewName(), "ZPRSlider");
}

TEST(ComponentData, PropsReachTheirKindOnly)
{
    ZPRCapturedLog log;
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRSliderManager>(), {});
    std::shared_ptr<View> view = componentData.createViewWithTag(2, 1);
    std::shared_ptr<ZPRShadowView> shadowView = componentData.createShadowViewWithTag(2);
    // Own and inherited props of both kinds, sent to both kinds as the UI manager does.
    dynamic all = props({ { "value", 0.5 }, { "trackLength", 120 }, { "width", 30 }, { "zIndex", 3 }, { "marginTop", "10%" } });
    componentData.setProps(all, view);
    componentData.setProps(all, shadowView);
    EXPECT_EQ(view->alpha(), 0.5);
    EXPECT_EQ(zephraZIndex(*view), 3);
    // trackLength lands on the width, then width itself overrides it.
    EXPECT_EQ(shadowView->width(), YGValue::point(30));
    // The string "10%" converts to a percent value of 10.
    EXPECT_EQ(shadowView->marginTop(), YGValue::percent(10));
    EXPECT_EQ(log.count(ZPRLogLevelError), 0u);

    componentData.setProps(props({ { "thumbInset", 4 } }), shadowView);
    EXPECT_EQ(shadowView->paddingStart(), YGValue::point(4));
    componentData.setProps(props({ { "thumbInset", nullptr } }), shadowView);
    EXPECT_EQ(shadowView->paddingStart(), YGValue {});

    // A null before any value, then a value and null again, on the shadow side.
    std::shared_ptr<ZPRShadowView> other = componentData.createShadowViewWithTag(4);
    // A null for a prop never set before leaves the field at the value a fresh shadow view has.
    componentData.setProps(props({ { "flexGrow", nullptr } }), other);
    // An unset flex factor is undefined (NaN), which compares unequal to itself.
    auto isPristine = [](float flexGrow) { return std::isnan(flexGrow) ? std::isnan(ZPRShadowView().flexGrow()) : flexGrow == ZPRShadowView().flexGrow(); };
    EXPECT_TRUE(isPristine(other->flexGrow()));
    componentData.setProps(props({ { "flexGrow", 2 } }), other);
    EXPECT_EQ(other->flexGrow(), 2);
    componentData.setProps(props({ { "flexGrow", nullptr } }), other);
    // After a value, a null must bring back the pristine value, not keep 2.
    EXPECT_TRUE(isPristine(other->flexGrow()));
}

TEST(ComponentData, EveryBasePropBuildsAndResets)
{
    ZPRCapturedLog log;
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {});
    std::shared_ptr<View> view = componentData.createViewWithTag(2, 1);
    std::shared_ptr<ZPRShadowView> shadowView = componentData.createShadowViewWithTag(2);
    // Every base view prop and every base shadow prop is set to null once, so each declaration's
    // reset path runs; any log entry, error or not, fails the test.
    dynamic nulls = dynamic::object();
    for (const auto& declaration : ZPRViewManager::viewPropDeclarations())
        nulls.insert(declaration.name, nullptr);
    componentData.setProps(nulls, view);
    dynamic shadowNulls = dynamic::object();
    for (const auto& declaration : ZPRViewManager::shadowPropDeclarations())
        shadowNulls.insert(declaration.name, nullptr);
    componentData.setProps(shadowNulls, shadowView);
    // Every declaration found its conversion, and the conversion gives what its setter takes.
    for (const auto& entry : log.entries())
        ADD_FAILURE() << entry.message;
}

// Events arrive from the main and the shadow queue, so the list is guarded; events() returns a
// copy taken under the lock.
class RecordingObserver : public ZPREventDispatcherObserver {
public:
    void eventDispatcherWillDispatchEvent(const std::shared_ptr<ZPREvent>& event) override
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(event);
    }
    std::vector<std::shared_ptr<ZPREvent>> events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<ZPREvent>> m_events; // Guarded by m_lock.
};

TEST(ComponentData, EventPropsSendComponentEventsWithoutABridge)
{
    auto dispatcher = std::make_shared<ZPREventDispatcher>();
    auto observer = std::make_shared<RecordingObserver>();
    dispatcher->addDispatchObserver(observer);
    // With no bridge, events go to the given dispatcher and the component data makes its own
    // manager.
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {}, dispatcher);

    auto view = std::dynamic_pointer_cast<ZPRView>(componentData.createViewWithTag(7, 1));
    ASSERT_TRUE(view);
    componentData.setProps(props({ { "onPointerDown", true }, { "onAccessibilityTap", true } }), view);
    view->onPointerDown(props({ { "x", 1 } }));
    view->onAccessibilityTap(dynamic::object());

    std::shared_ptr<ZPRShadowView> shadowView = componentData.createShadowViewWithTag(7);
    componentData.setProps(props({ { "onLayout", true } }), shadowView);
    // onLayout is a shadow-side event prop, so its handler lives on the shadow view and sends
    // "topLayout" with tag 7.
    ASSERT_TRUE(shadowView->onLayout());
    shadowView->onLayout()(props({ { "layout", props({ { "width", 5 } }) } }));

    auto events = observer->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->eventName(), "topPointerDown");
    // The arguments are the view tag, the event name and the body; the body gains "target" set to
    // the view's tag, 7.
    EXPECT_EQ(events[0]->arguments(), dynamic::array(7, "topPointerDown", props({ { "x", 1 }, { "target", 7 } })));
    EXPECT_EQ(events[1]->eventName(), "topAccessibilityTap");
    EXPECT_EQ(events[2]->eventName(), "topLayout");
    EXPECT_EQ(events[2]->viewTag(), 7);

    // Turning the prop off clears the handler.
    componentData.setProps(props({ { "onPointerDown", false } }), view);
    // A false value empties the slot, so the view no longer holds a handler for it.
    EXPECT_FALSE(view->onPointerDown);
}

// The two sides of one component at work at once, each on its own queue, as the UI manager runs
// them: the bridgeless manager is made once, and events from both sides reach the dispatcher.
TEST(ComponentData, ViewAndShadowSidesOnTheirOwnQueues)
{
    // Each side makes this many views and sends one event per view, which the counts at the end
    // check.
    constexpr int kViews = 50;
    auto dispatcher = std::make_shared<ZPREventDispatcher>();
    auto observer = std::make_shared<RecordingObserver>();
    dispatcher->addDispatchObserver(observer);
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {}, dispatcher);
    auto shadowQueue = SerialQueue::create("test.shadow");

    std::shared_ptr<ZPRViewManager> shadowSideManager;
    // This block runs on the shadow queue while the loop below runs on the test thread; both call
    // manager(), which must make the bridgeless manager only once.
    shadowQueue->post([&componentData, &shadowSideManager] {
        shadowSideManager = componentData.manager();
        for (int tag = 0; tag < kViews; ++tag) {
            std::shared_ptr<ZPRShadowView> shadowView = componentData.createShadowViewWithTag(tag);
            componentData.setProps(props({ { "width", tag }, { "onLayout", true } }), shadowView);
            shadowView->onLayout()(dynamic::object());
        }
    });
    std::shared_ptr<ZPRViewManager> mainSideManager = componentData.manager();
    for (int tag = 0; tag < kViews; ++tag) {
        auto view = std::dynamic_pointer_cast<ZPRView>(componentData.createViewWithTag(tag, 1));
        componentData.setProps(props({ { "opacity", 0.5 }, { "onPointerDown", true } }), view);
        view->onPointerDown(dynamic::object());
    }
    // Waits for the posted block to finish, so shadowSideManager and the shadow side's events are
    // complete before they are read.
    shadowQueue->sync([] { });

    EXPECT_EQ(shadowSideManager, mainSideManager);
    auto events = observer->events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& event) { return event->eventName() == "topLayout"; }), kViews);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& event) { return event->eventName() == "topPointerDown"; }), kViews);
    // The queue stops only after the sync above, so the block that captured componentData by
    // reference has finished by then.
    shadowQueue->stop();
}

// What view managers and component data need of a bridge: its modules by name.
class ModulesByNameHost final : public ZPRModuleHost {
public:
    explicit ModulesByNameHost(std::map<std::string, std::shared_ptr<ZPRBridgeModule>> modules)
        : m_modules(std::move(modules))
    {
    }
    bool isValid() const override { return true; }
    bool moduleSetupComplete() const override { return true; }
    void enqueueJSCall(const std::string&, const std::string&, dynamic, std::function<void()>) override { }
    void enqueueCallback(int64_t, dynamic) override { }
    void immediatelyCallTimer(double) override { }
    void dispatchBlock(std::function<void()>, const std::shared_ptr<DispatchQueue>&) override { }
    bool isScriptThread() const override { return false; }
    // The lookup kind is ignored; an unknown name gives null.
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, ZPRModuleLookup) override
    {
        auto found = m_modules.find(name);
        return found == m_modules.end() ? nullptr : found->second;
    }
    void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>&, ZPRModuleData&) override { }
    std::shared_ptr<void> parentBridge() const override { return nullptr; }
    std::string bundleURL() const override { return {}; }
    void setBundleURL(std::string) override { }
    std::string sourceURLFromDelegate() const override { return {}; }
    std::shared_ptr<void> viewForZephraTag(int64_t) override { return nullptr; }
    // Runs the block at once on the calling thread.
    void addUIBlock(std::function<void()> block) override { block(); }

private:
    const std::map<std::string, std::shared_ptr<ZPRBridgeModule>> m_modules; // Immutable.
};

// Registered under "UIManager"; it records each native ID it is told about together with the view.
class FakeUIManager final : public ZPRBridgeModule, public ZPRViewManagerOwner {
public:
    static std::string_view moduleName() { return "UIManager"; }
    std::shared_ptr<DispatchQueue> shadowQueue() const override { return m_shadowQueue; }
    void setNativeID(const std::optional<std::string>& nativeID, const std::shared_ptr<View>& view) override
    {
        nativeIDs.emplace_back(nativeID, view);
    }

    std::vector<std::pair<std::optional<std::string>, std::shared_ptr<View>>> nativeIDs; // Test thread only.

private:
    const std::shared_ptr<DispatchQueue> m_shadowQueue = SerialQueue::create("test.shadow");
};

TEST(ComponentData, WithABridge)
{
    auto uiManager = std::make_shared<FakeUIManager>();
    auto viewManager = std::make_shared<ZPRViewManager>();
    auto dispatcher = std::make_shared<ZPREventDispatcher>();
    auto observer = std::make_shared<RecordingObserver>();
    dispatcher->addDispatchObserver(observer);
    auto host = std::make_shared<ModulesByNameHost>(std::map<std::string, std::shared_ptr<ZPRBridgeModule>> {
        { "UIManager", uiManager }, { "ViewManager", viewManager }, { "EventDispatcher", dispatcher } });
    viewManager->setBridge(host);
    // Work handed to the script thread is dropped, but the observer still sees each event before
    // dispatch.
    dispatcher->setDispatchToJSThread([](std::function<void()>) { });

    // The manager's methods run on the UI manager's shadow queue.
    EXPECT_EQ(viewManager->methodQueue(), uiManager->shadowQueue());

    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), host);
    // With a bridge, manager() gives the bridge's module registered as "ViewManager" instead of
    // making its own.
    EXPECT_EQ(componentData.manager(), viewManager);

    auto view = std::dynamic_pointer_cast<ZPRView>(componentData.createViewWithTag(3, 1));
    ASSERT_TRUE(view);
    // nativeID is both applied to the view and reported to the UI manager with that view.
    componentData.setProps(props({ { "nativeID", "header" }, { "onPointerUp", true } }), view);
    EXPECT_EQ(nativeID(*view), "header");
    ASSERT_EQ(uiManager->nativeIDs.size(), 1u);
    EXPECT_EQ(uiManager->nativeIDs[0].first, "header");
    EXPECT_EQ(uiManager->nativeIDs[0].second, view);

    // Events go to the bridge's event dispatcher.
    view->onPointerUp(dynamic::object());
    auto events = observer->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->eventName(), "topPointerUp");
    EXPECT_EQ(events[0]->viewTag(), 3);

    // A handler that outlives its view sends nothing.
    ZPRBubblingEventBlock handler = view->onPointerUp.block();
    // Clearing the recorded pairs drops the UI manager's reference to the view, so the reset below
    // destroys it.
    uiManager->nativeIDs.clear();
    view.reset();
    handler(dynamic::object());
    // The count stays at the one earlier event: the handler sent nothing once its view was gone.
    EXPECT_EQ(observer->events().size(), 1u);
}

} // namespace
} // namespace zephra
