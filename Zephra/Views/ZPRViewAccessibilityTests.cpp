/*
 * Exercises ZPRView's accessibility answers: the spoken value, the label gathered from subviews,
 * the routing of declared actions and handlers back to the script, the accessibility element, and
 * the reading of a strings file. Each test builds fresh views with make, sets the script-side
 * props through the component-state free functions (role, state, value, actions, tag), and then
 * reads the results only through the view's own accessibility methods.
 */
#include "Zephra/Views/ZPRAccessibilityDescriptions.h"
#include "Zephra/Views/ZPRView.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zephra {
namespace {

// Builds a dynamic object by inserting the pairs in the order given, so a test can write a
// JSON-like literal inline.
dynamic parse(std::initializer_list<std::pair<const char*, dynamic>> entries)
{
    dynamic object = dynamic::object();
    for (auto& [key, value] : entries)
        object.insert(key, value);
    return object;
}

// Table-driven: each case sets role, state, value and traits on a new view and compares
// accessibilityValue. Worked examples from the table: "quarter" is (50 - 0) / (200 - 0) = 25
// percent; "truncated" is 1 / 3, expected as 33 and not 34; "offset range" measures from min, so
// (15 - 10) / (20 - 10) = 50 percent. A checked state reads "1" only with the switch trait; with
// the button trait it reads "checked".
TEST(ZPRViewAccessibility, SpokenValue)
{
    struct Case {
        const char* name;
        std::optional<std::string> role;
        dynamic state;
        dynamic value;
        AccessibilityTraits traits;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "nothing", {}, nullptr, nullptr, 0, std::nullopt },
        { "role only", "menuitem", nullptr, nullptr, 0, "menu item" },
        { "unknown role", "banana", nullptr, nullptr, 0, std::nullopt },
        { "checkbox checked", "checkbox", parse({ { "checked", true } }), nullptr, 0, "checkbox, checked" },
        { "checked as a number", {}, parse({ { "checked", 0 } }), nullptr, 0, "not checked" },
        { "mixed", "checkbox", parse({ { "checked", "mixed" } }), nullptr, 0, "checkbox, mixed" },
        { "other checked string", {}, parse({ { "checked", "yes" } }), nullptr, 0, std::nullopt },
        { "expanded and busy", {}, parse({ { "expanded", false }, { "busy", true } }), nullptr, 0, "collapsed, busy" },
        { "not busy", {}, parse({ { "busy", false } }), nullptr, 0, std::nullopt },
        { "switch on", "switch", parse({ { "checked", true } }), nullptr, AccessibilityTraitSwitch, "1" },
        { "switch off", "switch", parse({ { "checked", false } }), nullptr, AccessibilityTraitSwitch, "0" },
        { "button is not a switch", {}, parse({ { "checked", true } }), nullptr, AccessibilityTraitButton, "checked" },
        { "text", "adjustable", nullptr, parse({ { "text", "medium" }, { "now", 5 } }), 0, "medium" },
        { "quarter", {}, nullptr, parse({ { "min", 0 }, { "max", 200 }, { "now", 50 } }), 0, "25 percent" },
        // Measured from min: 15 lies halfway between 10 and 20.
        { "offset range", {}, nullptr, parse({ { "min", 10 }, { "max", 20 }, { "now", 15 } }), 0, "50 percent" },
        { "at max", {}, nullptr, parse({ { "min", -5 }, { "max", 5 }, { "now", 5 } }), 0, "100 percent" },
        { "truncated", {}, nullptr, parse({ { "min", 0 }, { "max", 3 }, { "now", 1 } }), 0, "33 percent" },
        { "now below min", {}, nullptr, parse({ { "min", 10 }, { "max", 20 }, { "now", 5 } }), 0, std::nullopt },
        { "empty range", {}, nullptr, parse({ { "min", 10 }, { "max", 10 }, { "now", 10 } }), 0, std::nullopt },
        { "min above max", {}, nullptr, parse({ { "min", 20 }, { "max", 10 }, { "now", 15 } }), 0, std::nullopt },
        { "full 32-bit range", {}, nullptr, parse({ { "min", INT_MIN }, { "max", INT_MAX }, { "now", INT_MAX } }), 0,
            "100 percent" },
        // Values are read as 32-bit integers, saturating: both of these become INT_MAX.
        { "values past 32 bits saturate", {}, nullptr,
            parse({ { "min", 0 }, { "max", int64_t(1) << 40 }, { "now", int64_t(1) << 39 } }), 0, "100 percent" },
        { "missing max", {}, nullptr, parse({ { "min", 0 }, { "now", 1 } }), 0, std::nullopt },
        { "everything", "progressbar", parse({ { "busy", true } }), parse({ { "min", 0 }, { "max", 4 }, { "now", 1 } }), 0,
            "progress bar, busy, 25 percent" },
    };
    for (const Case& test : cases) {
        // Tags every failure with the case's name, because the loop shares one line of source.
        SCOPED_TRACE(test.name);
        // A fresh view per case keeps props set by one case from leaking into the next.
        auto view = ZPRView::make();
        setAccessibilityRole(*view, test.role);
        setAccessibilityState(*view, test.state);
        setAccessibilityValueInternal(*view, test.value);
        view->setAccessibilityTraits(test.traits);
        EXPECT_EQ(view->accessibilityValue(), test.expected);
    }
}

// The view has no label of its own, so the test expects the labels of its subtree joined by single
// spaces: "Save" from the first child, nothing from the empty label, "draft" from inside the
// nested ZPRView, and "now" from the plain view's child.
TEST(ZPRViewAccessibility, LabelFromSubviews)
{
    auto view = ZPRView::make();
    auto labelled = View::make();
    labelled->setAccessibilityLabel("Save");
    auto empty = View::make();
    empty->setAccessibilityLabel("");
    auto group = ZPRView::make();
    auto inner = View::make();
    inner->setAccessibilityLabel("draft");
    group->addSubview(inner);
    auto plain = View::make();
    auto plainChild = View::make();
    plainChild->setAccessibilityLabel("now");
    plain->addSubview(plainChild);
    for (const std::shared_ptr<View>& child : std::vector<std::shared_ptr<View>> { labelled, empty, group, plain })
        view->addSubview(child);

    EXPECT_EQ(view->accessibilityLabel(), "Save draft now");
    // An explicit label replaces the gathered one.
    view->setAccessibilityLabel("Own");
    EXPECT_EQ(view->accessibilityLabel(), "Own");
    // No label and no subviews gives no label at all, not an empty string.
    EXPECT_EQ(ZPRView::make()->accessibilityLabel(), std::nullopt);
}

// Checks which script callback each accessibility request reaches, and that bodies carry the
// view's tag as actionTarget.
TEST(ZPRViewAccessibility, ActionsReachTheScript)
{
    auto view = ZPRView::make();
    // Tag 9 is what each expected body below reports as actionTarget.
    setZephraTag(*view, 9);
    std::vector<dynamic> sent;
    int taps = 0, magicTaps = 0, escapes = 0;

    // Without actions or handlers nothing is handled.
    EXPECT_TRUE(view->accessibilityCustomActions().empty());
    // With no handler and no declared action, activation reports that it was not handled.
    EXPECT_FALSE(view->accessibilityActivate());
    view->onAccessibilityTap = [&](const dynamic&) { ++taps; };
    view->onMagicTap = [&](const dynamic&) { ++magicTaps; };
    view->onAccessibilityEscape = [&](const dynamic&) { ++escapes; };
    EXPECT_TRUE(view->accessibilityActivate());
    EXPECT_TRUE(view->accessibilityPerformMagicTap());
    EXPECT_TRUE(view->accessibilityPerformEscape());
    EXPECT_EQ(taps + magicTaps + escapes, 3);

    dynamic actions = dynamic::array();
    actions.push_back(parse({ { "name", "activate" } }));
    actions.push_back(parse({ { "name", "cut" }, { "label", "Cut text" } }));
    actions.push_back(parse({ { "name", "increment" } }));
    setAccessibilityActions(*view, actions);
    view->onAccessibilityAction = [&](const dynamic& body) { sent.push_back(body); };

    std::vector<AccessibilityCustomAction> custom = view->accessibilityCustomActions();
    // Of the three declared actions only "cut" has a label, and the custom action offered is named
    // by that label.
    ASSERT_EQ(custom.size(), 1u); // Only labelled actions are offered.
    EXPECT_EQ(custom[0].name, "Cut text");
    EXPECT_TRUE(custom[0].handler(custom[0]));
    // "activate" is declared, so it goes to onAccessibilityAction and the tap count stays at 1.
    EXPECT_TRUE(view->accessibilityActivate()); // The declared action wins over the tap handler.
    view->accessibilityIncrement();
    view->accessibilityDecrement(); // Not declared: nothing sent.
    // "magicTap" is not declared, so the magic tap handler runs again and its count reaches 2.
    EXPECT_TRUE(view->accessibilityPerformMagicTap()); // Not declared: the magic tap handler.
    // An undeclared name reports false and sends nothing.
    EXPECT_FALSE(view->performAccessibilityAction("paste"));

    // Exactly three bodies, in call order: cut from the custom action, then activate, then
    // increment.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], parse({ { "actionName", "cut" }, { "actionTarget", 9 } }));
    EXPECT_EQ(sent[1], parse({ { "actionName", "activate" }, { "actionTarget", 9 } }));
    EXPECT_EQ(sent[2], parse({ { "actionName", "increment" }, { "actionTarget", 9 } }));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(magicTaps, 2);

    // A custom action outliving its view does nothing.
    view.reset();
    // The test expects the handler of a custom action that was taken earlier to return false once
    // the view has been released.
    EXPECT_FALSE(custom[0].handler(custom[0]));
}

// The accessibility element for a view is the view itself, and a new ZPRView is not an element
// until it is set to be one.
TEST(ZPRViewAccessibility, AccessibilityElementIsTheView)
{
    auto view = ZPRView::make();
    EXPECT_EQ(&zephraAccessibilityElement(*view), view.get());
    EXPECT_FALSE(view->isAccessibilityElement());
    view->setIsAccessibilityElement(true);
    EXPECT_TRUE(view->isAccessibilityElement());
}

// Writes a small strings file and expects only the two well-formed entries to be read.
TEST(ZPRViewAccessibility, StringsFile)
{
    // The process id in the name keeps concurrent test runs from sharing one file.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("zephra-strings-" + std::to_string(getpid()));
    {
        std::ofstream file(path);
        // Holds a comment, a plain entry, an entry with escaped quotes, a line with no key, and a
        // value that is never closed; the last two must be skipped.
        file << "/* Roles */\n\"menuitem\" = \"element of menu\";\n\"quote\" = \"say \\\"hi\\\"\";\nbroken line\n\"open\" = \"never closed;\n";
    }
    auto table = ZPRReadStringsFile(path.string());
    // Removed before the assertions, so a failing check does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->size(), 2u);
    EXPECT_EQ(table->at("menuitem"), "element of menu");
    EXPECT_EQ(table->at("quote"), "say \"hi\"");
    // Once the file is gone, reading it gives no table at all rather than an empty one.
    EXPECT_FALSE(ZPRReadStringsFile(path.string()).has_value());
}

} // namespace
} // namespace zephra
