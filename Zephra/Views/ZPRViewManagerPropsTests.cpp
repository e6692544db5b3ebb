// The base view manager's native props as component data applies them to views.

#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Views/ZPRAccessibilityProps.h"
#include "Zephra/Views/ZPRComponentData.h"
#include "Zephra/Views/ZPRDynamicObject.h"
#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "Zephra/Views/ZPRViewManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace zephra {
namespace {

// Shorthand for ZPRObjectOf, which builds each props object below from name and value pairs.
constexpr auto props = &ZPRObjectOf;

// A manager whose views are plain platform views, without the base view's own props.
class ZPRPlainViewManager : public ZPRViewManager {
public:
    static std::string_view moduleName() { return ""; }
    // Returns a plain View instead of a ZPRView, so the cases below show which props need the base
    // view's own class.
    std::shared_ptr<View> view() override { return View::make(); }
};

// One table row: props applied in order to a new view, then a check on the result.
struct PropCase {
    const char* name;
    // The props set one after another on the same fresh view.
    std::vector<dynamic> steps;
    // Runs once, after every step has been applied.
    std::function<void(View&)> check;
    // An error the steps log, if any.
    const char* loggedError = nullptr;
};

// Runs each case on its own view with its own log capture, so one case's props or errors cannot
// affect the next.
void runCases(ZPRComponentData& componentData, const std::vector<PropCase>& cases)
{
    for (const PropCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZPRCapturedLog log;
        // Each case gets a fresh view from the component data, so it starts from the manager's own
        // view.
        std::shared_ptr<View> view = componentData.createViewWithTag(2, 1);
        ASSERT_TRUE(view);
        // All steps of a case reuse one view; this is how the null cases test a reset after a
        // value was set.
        for (const dynamic& step : c.steps)
            componentData.setProps(step, view);
        c.check(*view);
        // With no expected error, any error-level log fails the case, so nulls and ignored props
        // must apply silently.
        if (c.loggedError)
            EXPECT_TRUE(log.contains(ZPRLogLevelError, c.loggedError));
        else
            EXPECT_EQ(log.count(ZPRLogLevelError), 0u);
    }
}

ZPRView& asZPRView(View& view)
{
    // dynamic_cast on a reference throws std::bad_cast for a view that is not a ZPRView, so only
    // the base-manager cases use this.
    return dynamic_cast<ZPRView&>(view);
}

TEST(ViewManagerProps, SettingAndResettingOnTheBaseView)
{
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {});
    // The expected matrix comes from ZPRConvert applied to the same transform array the rotation
    // case sets, so no matrix is written by hand.
    CATransform3D rotation = ZPRConvert::CATransform3D(dynamic::array(props({ { "rotate", "30deg" } })));
    const std::vector<PropCase> cases = {
        { "opacity, then null restores a fresh view's alpha", { props({ { "opacity", 0.5 } }), props({ { "opacity", nullptr } }) },
            [](View& view) { EXPECT_EQ(view.alpha(), 1); } },
        { "opacity is kept", { props({ { "opacity", 0.5 } }) }, [](View& view) { EXPECT_EQ(view.alpha(), 0.5); } },
        { "null before any value leaves the view unchanged",
            { props({ { "zIndex", nullptr }, { "shadowRadius", nullptr }, { "backgroundColor", nullptr } }) },
            [](View& view) {
                // A null given before any value must leave each default in place: zIndex 0, a
                // fresh view's shadow radius, and no background color.
                EXPECT_EQ(zephraZIndex(view), 0);
                EXPECT_EQ(view.layer().shadowRadius(), View().layer().shadowRadius());
                EXPECT_FALSE(view.backgroundColor());
            } },
        { "hitSlop negated into the hit-test insets", { props({ { "hitSlop", props({ { "top", 10 }, { "left", 10 }, { "bottom", 10 }, { "right", 10 } }) } }) },
            [](View& view) { EXPECT_EQ(asZPRView(view).hitTestEdgeInsets(), (UIEdgeInsets { -10, -10, -10, -10 })); } },
        { "hitSlop null restores no slop",
            { props({ { "hitSlop", props({ { "top", 4 }, { "left", 5 }, { "bottom", 6 }, { "right", 7 } }) } }), props({ { "hitSlop", nullptr } }) },
            [](View& view) { EXPECT_EQ(asZPRView(view).hitTestEdgeInsets(), UIEdgeInsets {}); } },
        { "a scale keeps edge antialiasing off", { props({ { "transform", dynamic::array(props({ { "scale", 2 } })) } }) },
            [](View& view) {
                // A scale of 2 lands in m11; scaling alone leaves edge antialiasing off, unlike
                // the rotation case below.
                EXPECT_EQ(view.layer().transform().m11, 2);
                EXPECT_FALSE(view.layer().allowsEdgeAntialiasing());
            } },
        { "a rotation about z turns it on", { props({ { "transform", dynamic::array(props({ { "rotate", "30deg" } })) } }) },
            [rotation](View& view) {
                EXPECT_EQ(view.layer().transform(), rotation);
                EXPECT_TRUE(view.layer().allowsEdgeAntialiasing());
            } },
        { "transform null restores identity and turns antialiasing off",
            { props({ { "transform", dynamic::array(props({ { "rotate", "30deg" } })) } }), props({ { "transform", nullptr } }) },
            [](View& view) {
                // After the null, the transform must equal a default-constructed CATransform3D.
                EXPECT_EQ(view.layer().transform(), CATransform3D {});
                EXPECT_FALSE(view.layer().allowsEdgeAntialiasing());
            } },
        { "pointerEvents box-none applies to the base view", { props({ { "pointerEvents", "box-none" } }) },
            [](View& view) { EXPECT_EQ(asZPRView(view).pointerEvents(), ZPRPointerEvents::BoxNone); } },
        { "overflow hidden clips; null restores", { props({ { "overflow", "hidden" } }), props({ { "overflow", nullptr } }) },
            [](View& view) { EXPECT_FALSE(view.clipsToBounds()); } },
        { "overflow hidden clips", { props({ { "overflow", "hidden" } }) }, [](View& view) { EXPECT_TRUE(view.clipsToBounds()); } },
        { "borderRadius is the base view's own", { props({ { "borderRadius", 8 } }) },
            [](View& view) { EXPECT_EQ(asZPRView(view).borderRadius(), 8); } },
        { "border side props", { props({ { "borderTopWidth", 2 }, { "borderStartColor", 0xffff0000 }, { "borderBottomEndRadius", 3 } }) },
            [](View& view) {
                // Sets one width, one color and one corner radius, each from a different border
                // family; the color is only checked to be set.
                EXPECT_EQ(asZPRView(view).borderTopWidth(), 2);
                EXPECT_TRUE(asZPRView(view).borderStartColor());
                EXPECT_EQ(asZPRView(view).borderBottomEndRadius(), 3);
            } },
        { "border side null restores unset", { props({ { "borderTopWidth", 2 } }), props({ { "borderTopWidth", nullptr } }) },
            [](View& view) { EXPECT_EQ(asZPRView(view).borderTopWidth(), ZPRView().borderTopWidth()); } },
        { "backfaceVisibility hidden makes the layer single-sided", { props({ { "backfaceVisibility", "hidden" } }) },
            [](View& view) { EXPECT_FALSE(view.layer().isDoubleSided()); } },
        { "testID and display", { props({ { "testID", "cell" }, { "display", "none" } }) },
            [](View& view) {
                // testID reaches the accessibility element's identifier, and display none reaches
                // the view's Yoga display value.
                EXPECT_EQ(zephraAccessibilityElement(view).accessibilityIdentifier(), "cell");
                EXPECT_EQ(zephraDisplay(view), YGDisplay::None);
            } },
        { "responder props and collapsable are accepted and ignored", { props({ { "onResponderGrant", true }, { "collapsable", false } }) },
            [](View& view) { EXPECT_EQ(view.alpha(), 1); } },
    };
    // All base-view cases share one component data, but each case gets its own view.
    runCases(componentData, cases);
}

TEST(ViewManagerProps, PlainPlatformViews)
{
    // Uses the same case runner, but every view is a plain View, so ZPRView-only props and
    // unsupported pointerEvents values behave differently.
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRPlainViewManager>(), {});
    const std::vector<PropCase> cases = {
        { "pointerEvents box-none is refused", { props({ { "pointerEvents", "box-none" } }) },
            [](View& view) { EXPECT_TRUE(view.isUserInteractionEnabled()); }, "UIView base class does not support pointerEvent value: box-none" },
        { "pointerEvents none turns interaction off", { props({ { "pointerEvents", "none" } }) },
            [](View& view) { EXPECT_FALSE(view.isUserInteractionEnabled()); } },
        { "pointerEvents null copies the pristine view's flag", { props({ { "pointerEvents", "none" } }), props({ { "pointerEvents", nullptr } }) },
            [](View& view) { EXPECT_TRUE(view.isUserInteractionEnabled()); } },
        { "borderRadius and borderWidth go to the layer", { props({ { "borderRadius", 6 }, { "borderWidth", 2 }, { "borderColor", 0xff0000ff } }) },
            [](View& view) {
                // On a plain view, the border props land on the layer itself rather than on
                // ZPRView border fields.
                EXPECT_EQ(view.layer().cornerRadius(), 6);
                EXPECT_EQ(view.layer().borderWidth(), 2);
                // As with borderStartColor above, the color is only checked to be present.
                EXPECT_TRUE(view.layer().borderColor());
            } },
        { "base view props do nothing on a plain view", { props({ { "hitSlop", props({ { "top", 3 } }) }, { "borderTopWidth", 2 } }) },
            [](View& view) { EXPECT_EQ(view.layer().borderWidth(), 0); } },
        { "inherited key-path props apply", { props({ { "opacity", 0.25 } }) }, [](View& view) { EXPECT_EQ(view.alpha(), 0.25); } },
    };
    // Also fails on any error log other than the box-none refusal that its case expects.
    runCases(componentData, cases);
}

TEST(ViewManagerProps, AccessibilityRoleAndState)
{
    // Reads traits, role text and state back from the view's accessibility element without going
    // through runCases, so logs are not checked here.
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {});
    struct Case {
        const char* name;
        std::vector<dynamic> steps;
        // The traits the element must have after all steps.
        AccessibilityTraits traits;
        // nullopt where the case expects no role text, as for roles that become traits, such as
        // switch or button.
        std::optional<std::string> role;
        // The expected state object; in these cases a true selected or disabled becomes a trait
        // and leaves the state, while false values and other keys stay.
        dynamic state;
    };
    // A disabled value of 1 counts as true. A null role resets the traits to a fresh view's and
    // empties the role text. A null state keeps the last state.
    const Case cases[] = {
        { "a role without traits is kept as text", { props({ { "accessibilityRole", "checkbox" } }) }, AccessibilityTraitNone, "checkbox", nullptr },
        { "switch adds the switch trait", { props({ { "accessibilityRole", "switch" } }) }, AccessibilityTraitSwitch, std::nullopt, nullptr },
        { "a list of roles combines their traits", { props({ { "accessibilityRole", dynamic::array("image", "button") } }) },
            AccessibilityTraitImage | AccessibilityTraitButton, std::nullopt, nullptr },
        { "a new role replaces the old role's traits",
            { props({ { "accessibilityRole", "button" } }), props({ { "accessibilityRole", "header" } }) }, AccessibilityTraitHeader,
            std::nullopt, nullptr },
        { "null takes the pristine view's traits and empties the text",
            { props({ { "accessibilityRole", "link" } }), props({ { "accessibilityRole", nullptr } }) }, AccessibilityTraitNone, "", nullptr },
        { "selected false is kept in the state and clears the trait",
            { props({ { "accessibilityState", props({ { "selected", true } }) } }), props({ { "accessibilityState", props({ { "selected", false } }) } }) },
            AccessibilityTraitNone, std::nullopt, props({ { "selected", false } }) },
        { "selected and disabled true become traits", { props({ { "accessibilityState", props({ { "selected", true }, { "disabled", 1 }, { "busy", true } }) } }) },
            AccessibilityTraitSelected | AccessibilityTraitNotEnabled, std::nullopt, props({ { "busy", true } }) },
        { "null state changes nothing",
            { props({ { "accessibilityState", props({ { "disabled", true }, { "expanded", false } }) } }), props({ { "accessibilityState", nullptr } }) },
            AccessibilityTraitNotEnabled, std::nullopt, props({ { "expanded", false } }) },
        { "role traits and state traits live side by side",
            { props({ { "accessibilityRole", "button" }, { "accessibilityState", props({ { "selected", true } }) } }) },
            AccessibilityTraitButton | AccessibilityTraitSelected, std::nullopt, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view per case, as in runCases, so traits from one case's steps do not carry into
        // the next.
        std::shared_ptr<View> view = componentData.createViewWithTag(2, 1);
        for (const dynamic& step : c.steps)
            componentData.setProps(step, view);
        // Results are read from the element that zephraAccessibilityElement returns for the view,
        // not from the view directly.
        View& element = zephraAccessibilityElement(*view);
        EXPECT_EQ(element.accessibilityTraits(), c.traits);
        EXPECT_EQ(accessibilityRole(element), c.role);
        EXPECT_EQ(accessibilityState(element), c.state);
    }
}

} // namespace
} // namespace zephra
