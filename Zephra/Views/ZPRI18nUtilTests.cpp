/*
 * Tests the right-to-left settings kept in preferences, the language helpers, and a surface root's
 * delegate calls. Each fixture test works on a fresh preferences file in its own temporary folder.
 * That file is opened as a store that posts its changes to the fixture's notification centre, so a
 * ZPRI18nUtil given that centre keeps its cached settings current. The language tests drive
 * ZPREnvironmentPreferredLanguages through scoped environment variables. The surface test records
 * delegate events as strings to check both their order and their count.
 */
#include "Zephra/Views/ZPRI18nUtil.h"

#include "Zephra/Views/ZPRShadowViewTestSupport.h"
#include "Zephra/Views/ZPRSurfaceRootShadowView.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ScopedEnvironmentVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace zephra {
namespace {

namespace fs = std::filesystem;

// A preferences file of its own per test.
class I18nUtilTest : public testing::Test {
protected:
    I18nUtilTest()
    {
        // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the
        // folder, which is why the pattern is a writable std::string; EXPECT_NE reports a failed
        // creation without ending the constructor.
        std::string pattern = (fs::path(testing::TempDir()) / "zephra-i18n-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    // Removes the folder with every preferences file written in it, so no test sees another test's
    // settings.
    ~I18nUtilTest() override { fs::remove_all(m_folder); }

    std::string path() const { return (fs::path(m_folder) / "preferences.json").string(); }
    // Each call opens a new store over the same file, which the tests use to stand for a restart;
    // every store posts its changes to m_center.
    std::unique_ptr<Preferences> open() { return std::make_unique<Preferences>(path(), m_center); }

    NotificationCenter m_center;
    std::string m_folder;
};

// Each call of the provider returns a copy of the captured list, so an instance can ask for the
// languages as often as it needs.
ZPRI18nUtil::LanguagesProvider languages(std::vector<std::string> list)
{
    return [list] { return list; };
}

TEST_F(I18nUtilTest, RightToLeftFromSettingsAndLanguage)
{
    struct Case {
        std::optional<bool> allow;
        std::optional<bool> force;
        std::vector<std::string> languages;
        bool expected;
    };
    // An empty allow or force means the setter is not called, so the defaults of an empty store
    // apply: allowed and not forced.
    const Case cases[] = {
        { std::nullopt, std::nullopt, { "ar_EG.UTF-8" }, true }, // Allowed unless said otherwise.
        { std::nullopt, std::nullopt, { "en_US.UTF-8", "ar" }, false }, // Only the first language counts.
        { false, std::nullopt, { "he" }, false },
        { true, std::nullopt, { "fa-IR" }, true },
        { std::nullopt, true, { "en" }, true }, // Forced.
        { false, true, { "en" }, true }, // Forced wins over not allowed.
        { std::nullopt, false, {}, false },
    };
    // Read through to the store, and from the cache kept by the store's change notifications.
    for (NotificationCenter* changes : { static_cast<NotificationCenter*>(nullptr), &m_center }) {
        SCOPED_TRACE(changes ? "cached" : "read through");
        for (const Case& c : cases) {
            // Deleting the file before opening gives each case an empty store, so settings written
            // by the previous case cannot leak into it.
            fs::remove(path());
            auto preferences = open();
            ZPRI18nUtil util(*preferences, languages(c.languages), changes);
            if (c.allow)
                util.allowRTL(*c.allow);
            if (c.force)
                util.forceRTL(*c.force);
            // The first language is streamed only to label a failure; the empty check avoids
            // calling front() on the case with no languages.
            EXPECT_EQ(util.isRTL(), c.expected) << (c.languages.empty() ? "" : c.languages.front());
            EXPECT_EQ(util.isRTLAllowed(), c.allow.value_or(true));
            EXPECT_EQ(util.isRTLForced(), c.force.value_or(false));
            // Only one language list is given here, so the device's and the application's
            // preferred language are expected to give the same answer.
            EXPECT_EQ(util.isDevicePreferredLanguageRTL(), util.isApplicationPreferredLanguageRTL());
        }
    }
}

TEST_F(I18nUtilTest, CachedSettingsFollowChangesMadeThroughTheStore)
{
    auto preferences = open();
    // This is written before the instance exists, so the first read must come from the store at
    // construction rather than from a notification.
    ASSERT_TRUE(preferences->set(kZPRI18nForceRTLKey, true));
    ZPRI18nUtil util(*preferences, languages({ "en" }), &m_center);
    EXPECT_TRUE(util.isRTLForced()) << "read at creation";
    // This is true with no stored swap because the constructor writes the default of true.
    EXPECT_TRUE(util.doLeftAndRightSwapInRTL());

    // Another writer of the same store (the settings module, say), one key and several at once.
    ASSERT_TRUE(preferences->set(kZPRI18nSwapLeftAndRightKey, false));
    // The write went through the store, not the instance; the cached value changes only because
    // the store posts to m_center and the instance reads the settings again.
    EXPECT_FALSE(util.doLeftAndRightSwapInRTL());
    dynamic both = dynamic::object(kZPRI18nAllowRTLKey, false);
    both.insert(kZPRI18nForceRTLKey, false);
    // One setValues call changes two keys at once, and both cached settings must follow it.
    ASSERT_TRUE(preferences->setValues(both));
    EXPECT_FALSE(util.isRTLAllowed());
    EXPECT_FALSE(util.isRTLForced());
    // Removing keys makes them absent, which reads as the defaults (allowed and swapped) rather
    // than as false.
    ASSERT_TRUE(preferences->removeValues({ kZPRI18nAllowRTLKey, kZPRI18nSwapLeftAndRightKey }));
    EXPECT_TRUE(util.isRTLAllowed()) << "absent means allowed";
    EXPECT_TRUE(util.doLeftAndRightSwapInRTL()) << "absent means swap";
}

TEST_F(I18nUtilTest, SettingsAreSavedAndAStoredSwapSurvivesARestart)
{
    {
        auto preferences = open();
        // No notification centre is given here, so every read goes to the store.
        ZPRI18nUtil util(*preferences, languages({ "en" }));
        EXPECT_TRUE(util.doLeftAndRightSwapInRTL()) << "the default";
        EXPECT_EQ(preferences->value(kZPRI18nSwapLeftAndRightKey), dynamic(true)) << "written at creation";
        util.swapLeftAndRightInRTL(false);
        // The second half reads these back through a new store over the same file, so they count
        // only if this store wrote them there.
        util.forceRTL(true);
    }
    // A new process: a new store over the same file, and a new instance.
    auto preferences = open();
    ZPRI18nUtil util(*preferences, languages({ "en" }));
    // The constructor writes the default only when the key is absent; here the stored false is
    // present and is kept.
    EXPECT_FALSE(util.doLeftAndRightSwapInRTL()) << "the stored choice is not overwritten by the default";
    EXPECT_TRUE(util.isRTLForced());
    EXPECT_EQ(preferences->value(kZPRI18nForceRTLKey), dynamic(true));
}

TEST(I18nLanguages, RightToLeftLanguages)
{
    struct Case {
        const char* language;
        bool rtl;
    };
    // "UR" checks that case does not matter, and the suffixes check that region, encoding and
    // modifier are ignored. "arn" checks that a code merely starting with "ar" is not taken as
    // that language.
    const Case cases[] = {
        { "ar", true }, { "he_IL.UTF-8", true }, { "fa-IR", true }, { "UR", true }, { "yi@euro", true }, { "en_US.UTF-8", false },
        { "C", false }, { "", false }, { "arn", false }, { "de", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZPRIsRightToLeftLanguage(c.language), c.rtl) << c.language;
}

TEST(I18nLanguages, PreferredLanguagesFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> language;
        std::optional<std::string> all;
        std::optional<std::string> messages;
        std::optional<std::string> lang;
        std::vector<std::string> expected;
    };
    // The cases trace the precedence. LANGUAGE's colon-separated list wins unless the locale is C.
    // Otherwise LC_ALL beats LC_MESSAGES, which beats LANG, and an empty LC_ALL is passed over.
    // With nothing set, the list is empty.
    const Case cases[] = {
        { "he:en", std::nullopt, std::nullopt, "en_US.UTF-8", { "he", "en" } },
        { "he:en", std::nullopt, std::nullopt, "C", { "C" } }, // LANGUAGE is ignored under the C locale.
        { std::nullopt, "ar_EG.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", { "ar_EG.UTF-8" } },
        { std::nullopt, std::nullopt, "de_DE.UTF-8", "en_US.UTF-8", { "de_DE.UTF-8" } },
        { std::nullopt, "", std::nullopt, "fa_IR", { "fa_IR" } },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        // Each case gives all four variables a value or none, scoped to the loop body, so neither
        // earlier cases nor the process's own environment affect the result.
        ScopedEnvironmentVariable language("LANGUAGE", c.language);
        ScopedEnvironmentVariable all("LC_ALL", c.all);
        ScopedEnvironmentVariable messages("LC_MESSAGES", c.messages);
        ScopedEnvironmentVariable lang("LANG", c.lang);
        EXPECT_EQ(ZPREnvironmentPreferredLanguages(), c.expected);
    }
}

// MARK: - Surface roots

class RecordingSurfaceDelegate : public ZPRSurfaceRootShadowViewDelegate {
public:
    // Each call is recorded as a string, so one ElementsAre check covers both the order and the
    // number of calls.
    void rootShadowViewDidStartRendering(ZPRSurfaceRootShadowView&) override { events.push_back("rendering"); }
    void rootShadowViewDidStartLayingOut(ZPRSurfaceRootShadowView&) override { events.push_back("layingOut"); }
    void rootShadowViewDidChangeIntrinsicSize(ZPRSurfaceRootShadowView&, CGSize size) override
    {
        // Sizes are cut to whole numbers so the events compare as fixed strings such as "size
        // 300x300".
        events.push_back("size " + std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height)));
    }
    std::vector<std::string> events;
};

TEST(SurfaceRootShadowView, TellsItsDelegateOnce)
{
    testing_support::useScratchPreferences();
    auto surface = std::make_shared<ZPRSurfaceRootShadowView>();
    auto delegate = std::make_shared<RecordingSurfaceDelegate>();
    surface->setDelegate(delegate);
    EXPECT_EQ(surface->viewName(), "ZPRSurfaceRootView");
    EXPECT_EQ(surface->alignSelf(), YGAlign::Stretch);
    EXPECT_EQ(surface->flex(), 1);
    // This sets a minimum of 300 by 300 with no children; the first layout is expected to report
    // only this size.
    surface->setMinimumSize({ 0, 0 }, { 300, 300 });

    ZPRWeakShadowViewSet affected;
    surface->layoutWithAffectedShadowViews(affected);
    EXPECT_THAT(delegate->events, testing::ElementsAre("size 300x300")) << "not laid out before it renders";

    auto child = std::make_shared<ZPRShadowView>();
    child->setHeight({ 10, YGUnit::Point });
    // The first child has a fixed height of 10; the second has no style set.
    surface->insertZephraSubview(child, 0);
    surface->insertZephraSubview(std::make_shared<ZPRShadowView>(), 1);
    // The first layout with children is expected to send rendering and then layingOut; the later
    // layout must not send them again.
    surface->layoutWithAffectedShadowViews(affected);
    surface->setMinimumSize({ 0, 0 }, { 200, 100 });
    surface->layoutWithAffectedShadowViews(affected);
    // Only the size change follows the third layout, so rendering and layingOut each appear
    // exactly once.
    EXPECT_THAT(delegate->events, testing::ElementsAre("size 300x300", "rendering", "layingOut", "size 200x100"));
    EXPECT_EQ(surface->intrinsicSize(), (CGSize { 200, 100 }));
}

} // namespace
} // namespace zephra
