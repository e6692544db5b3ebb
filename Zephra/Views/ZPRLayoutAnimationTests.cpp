/*
 * Checks how layout animations read their config, compare and describe themselves, and run on a
 * view animator driven by a manual clock. The timing tests trace the millisecond-to-second
 * conversion and its seconds correction through captured error logs. The run tests advance the
 * clock by hand and run the current run loop once to step animations. They measure progress
 * half-way to tell the curves apart, and follow a view's shown position across an interrupted
 * animation.
 */
#include "Zephra/Views/ZPRLayoutAnimation.h"
#include "Zephra/Views/ZPRLayoutAnimationGroup.h"

#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zephra {
namespace {

// This must match the logged text exactly, since the captured log is searched for it.
constexpr const char* kSecondsError = "ZPRLayoutAnimationGroup expects timings to be in ms, not seconds.";

dynamic parse(const char* json)
{
    return parseJson(json);
}

TEST(LayoutAnimationConfig, TimingsAndTypes)
{
    struct Case {
        const char* config;
        double duration;
        double delay;
        ZPRAnimationType type;
        std::optional<std::string> property;
        double springDamping;
        double initialVelocity;
        bool secondsError;
    };
    // Traces: 300 ms is 0.3 s. 5 converts to 0.005, looks like seconds and becomes 5 with an
    // error, while 10 converts to exactly 0.01 and is kept. A zero or missing duration takes the
    // group's 1 s, and a delay of 2 is corrected to 2 s and logs. Spring values are read only for
    // the spring type.
    const Case cases[] = {
        { R"({"duration": 300})", 0.3, 0, ZPRAnimationType::EaseInEaseOut, std::nullopt, 0, 0, false },
        { R"({"duration": 5})", 5, 0, ZPRAnimationType::EaseInEaseOut, std::nullopt, 0, 0, true },
        { R"({"duration": 10})", 0.01, 0, ZPRAnimationType::EaseInEaseOut, std::nullopt, 0, 0, false },
        { R"({"duration": 0, "delay": 2, "type": "linear"})", 1, 2, ZPRAnimationType::Linear, std::nullopt, 0, 0, true },
        { R"({"delay": 50, "type": "easeOut", "property": "opacity"})", 1, 0.05, ZPRAnimationType::EaseOut, "opacity", 0, 0, false },
        { R"({"type": "spring", "springDamping": 0.7, "initialVelocity": 3})", 1, 0, ZPRAnimationType::Spring, std::nullopt, 0.7, 3, false },
        { R"({"type": "easeIn", "springDamping": 0.7, "initialVelocity": 3})", 1, 0, ZPRAnimationType::EaseIn, std::nullopt, 0, 0, false },
        { R"({"type": "keyboard", "property": "scaleXY"})", 1, 0, ZPRAnimationType::Keyboard, "scaleXY", 0, 0, false },
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps an error logged by one case from counting for the next.
        ZPRCapturedLog log;
        // The group's duration (1 s) stands in for a missing or zero duration.
        auto animation = ZPRLayoutAnimation::fromConfig(1, parse(c.config));
        ASSERT_NE(animation, nullptr) << c.config;
        EXPECT_DOUBLE_EQ(animation->duration(), c.duration) << c.config;
        EXPECT_DOUBLE_EQ(animation->delay(), c.delay) << c.config;
        EXPECT_EQ(animation->animationType(), c.type) << c.config;
        EXPECT_EQ(animation->property(), c.property) << c.config;
        EXPECT_DOUBLE_EQ(animation->springDamping(), c.springDamping) << c.config;
        EXPECT_DOUBLE_EQ(animation->initialVelocity(), c.initialVelocity) << c.config;
        EXPECT_EQ(log.contains(ZPRLogLevelError, kSecondsError), c.secondsError) << c.config;
    }
    // Null and a number are not maps, so no animation is made.
    EXPECT_EQ(ZPRLayoutAnimation::fromConfig(1, dynamic()), nullptr);
    EXPECT_EQ(ZPRLayoutAnimation::fromConfig(1, dynamic(3)), nullptr);
}

TEST(LayoutAnimationConfig, GroupsShareTheirDuration)
{
    ZPRCapturedLog log;
    int calls = 0;
    // Duration 4 logs once and becomes 4 s, which create inherits; update uses its own 700 ms, and
    // delete is absent.
    auto group = ZPRLayoutAnimationGroup::fromConfig(
        parse(R"({"duration": 4, "create": {"type": "linear", "property": "opacity"}, "update": {"type": "spring", "springDamping": 0.4, "duration": 700}})"),
        [&](dynamic::Array) { ++calls; });
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(log.count(ZPRLogLevelError), 1u) << "4 ms looks like seconds";
    ASSERT_NE(group->creatingLayoutAnimation(), nullptr);
    EXPECT_DOUBLE_EQ(group->creatingLayoutAnimation()->duration(), 4);
    ASSERT_NE(group->updatingLayoutAnimation(), nullptr);
    EXPECT_DOUBLE_EQ(group->updatingLayoutAnimation()->duration(), 0.7);
    // No "delete" key means no deleting animation at all, not a default one.
    EXPECT_EQ(group->deletingLayoutAnimation(), nullptr);
    ASSERT_TRUE(group->callback());
    group->callback()({});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ZPRLayoutAnimationGroup::fromConfig(dynamic(), {}), nullptr);
}

TEST(LayoutAnimationConfig, EqualityAndDescriptions)
{
    const char* config = R"({"duration": 300, "create": {"type": "linear", "property": "opacity"}, "delete": {"type": "easeIn"}})";
    ZPRLayoutAnimationGroup a(parse(config), {});
    ZPRLayoutAnimationGroup b(parse(config), [](dynamic::Array) { });
    EXPECT_TRUE(a == b) << "the callback is not compared";

    // Each config differs from config in exactly one way: no delete, another property, no
    // property, another group duration, a delay, or another create type.
    const char* differing[] = {
        R"({"duration": 300, "create": {"type": "linear", "property": "opacity"}})",
        R"({"duration": 300, "create": {"type": "linear", "property": "scaleXY"}, "delete": {"type": "easeIn"}})",
        R"({"duration": 300, "create": {"type": "linear"}, "delete": {"type": "easeIn"}})",
        R"({"duration": 400, "create": {"type": "linear", "property": "opacity"}, "delete": {"type": "easeIn"}})",
        R"({"duration": 300, "create": {"type": "linear", "property": "opacity", "delay": 20}, "delete": {"type": "easeIn"}})",
        R"({"duration": 300, "create": {"type": "easeOut", "property": "opacity"}, "delete": {"type": "easeIn"}})",
    };
    for (const char* other : differing)
        EXPECT_FALSE(a == ZPRLayoutAnimationGroup(parse(other), {})) << other;

    // Only the initial velocity differs between these two, which is enough for inequality.
    auto spring1 = ZPRLayoutAnimation::fromConfig(1, parse(R"({"type": "spring", "springDamping": 0.5, "initialVelocity": 1})"));
    auto spring2 = ZPRLayoutAnimation::fromConfig(1, parse(R"({"type": "spring", "springDamping": 0.5, "initialVelocity": 2})"));
    EXPECT_FALSE(*spring1 == *spring2);
    EXPECT_TRUE(ZPRLayoutAnimationsEqual(nullptr, nullptr));
    EXPECT_FALSE(ZPRLayoutAnimationsEqual(spring1, nullptr));

    // The 300 ms group duration prints as 0.300000 and Linear as type 1; the group's regex expects
    // the delete animation as type 2 for easeIn.
    EXPECT_THAT(a.creatingLayoutAnimation()->description(),
        testing::MatchesRegex("<ZPRLayoutAnimation: 0x[0-9a-f]+; duration: 0.300000; delay: 0.000000; property: opacity; "
                              "springDamping: 0.000000; initialVelocity: 0.000000; animationType: 1;>"));
    EXPECT_THAT(a.description(),
        testing::MatchesRegex("<ZPRLayoutAnimationGroup: 0x[0-9a-f]+; creatingLayoutAnimation: <ZPRLayoutAnimation: .*animationType: 1;>; "
                              "updatingLayoutAnimation: \\(null\\); deletingLayoutAnimation: <ZPRLayoutAnimation: .*animationType: 2;>>"));
}

// The progress a linear ramp of `animation` shows half-way through.
double progressAtHalfTime(const ZPRLayoutAnimation& animation, const std::shared_ptr<ManualClock>& clock, ViewAnimator& animator)
{
    double shown = 0;
    bool finished = false;
    animation.performAnimations(
        [&] {
            ASSERT_NE(ViewAnimator::recording(), nullptr);
            // This confirms that performAnimations asked to begin from the current state.
            EXPECT_TRUE(ViewAnimator::recording()->beginsFromCurrentState());
            // The callback stores each frame's progress in shown, so shown traces the animation's
            // curve.
            ViewAnimator::recording()->addPropertyAnimation(&shown, "ramp", [&](double progress) { shown = progress; });
        },
        [&](bool done) { finished = done; }, animator);
    // Half the animation's duration in clock ticks; 0.32 s gives 0.16 s.
    auto half = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(animation.duration() / 2));
    clock->advance(half);
    // The run loop is run once after each advance so the animator can act on the new time.
    RunLoop::current()->runOnce(Clock::Duration::zero());
    double atHalf = shown;
    // Two full durations have passed in all, well past the end, so the animation must have
    // finished with its progress at 1.
    clock->advance(half * 3);
    RunLoop::current()->runOnce(Clock::Duration::zero());
    EXPECT_TRUE(finished);
    EXPECT_EQ(shown, 1);
    return atHalf;
}

TEST(LayoutAnimationPerform, CurvesFollowTheTypeAndTheKeyboard)
{
    auto clock = std::make_shared<ManualClock>();
    ViewAnimator animator(clock, RunLoop::current());
    // These configs give no duration, so each animation takes the 0.32 s passed as the group
    // duration.
    auto make = [](const char* type) { return ZPRLayoutAnimation::fromConfig(0.32, parse((std::string(R"({"type": ")") + type + "\"}").c_str())); };

    EXPECT_NEAR(progressAtHalfTime(*make("linear"), clock, animator), 0.5, 1e-6);
    // A symmetric ease-in-ease-out curve is also half-way at half time; easeIn lags behind it and
    // easeOut leads.
    EXPECT_NEAR(progressAtHalfTime(*make("easeInEaseOut"), clock, animator), 0.5, 1e-6);
    EXPECT_LT(progressAtHalfTime(*make("easeIn"), clock, animator), 0.4);
    EXPECT_GT(progressAtHalfTime(*make("easeOut"), clock, animator), 0.6);
    // Damping of 0.2 lets the spring overshoot, so its progress exceeds 1 half-way.
    EXPECT_GT(progressAtHalfTime(*ZPRLayoutAnimation::fromConfig(0.32, parse(R"({"type": "spring", "springDamping": 0.2})")), clock, animator), 1)
        << "an underdamped spring is past its end half-way";

    // The keyboard's curve is the one of its latest frame change.
    ZPRLayoutAnimation::initializeStatics();
    // The second call must add no second observer.
    ZPRLayoutAnimation::initializeStatics();
    // Made before the posts, yet it follows each of them, because the keyboard curve is read when
    // the animation runs.
    auto keyboard = make("keyboard");
    NotificationCenter::defaultCenter().post(kZPRKeyboardWillChangeFrameNotification, nullptr,
        { { kZPRKeyboardAnimationCurveUserInfoKey, static_cast<int64_t>(ViewAnimationCurve::EaseIn) } });
    EXPECT_LT(progressAtHalfTime(*keyboard, clock, animator), 0.4);
    NotificationCenter::defaultCenter().post(kZPRKeyboardWillChangeFrameNotification, nullptr,
        { { kZPRKeyboardAnimationCurveUserInfoKey, static_cast<int64_t>(ViewAnimationCurve::Linear) } });
    EXPECT_NEAR(progressAtHalfTime(*keyboard, clock, animator), 0.5, 1e-6);
}

TEST(LayoutAnimationPerform, MovesAViewFromWhereItIsShownAndCallsBackOnce)
{
    auto clock = std::make_shared<ManualClock>();
    ViewAnimator animator(clock, RunLoop::current());
    auto run = [&](double seconds) {
        clock->advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
        RunLoop::current()->runOnce(Clock::Duration::zero());
    };
    // The layer's position is the view's centre: x 50 for frame x 0, and 150 for frame x 100.
    auto view = View::make({ 0, 0, 100, 100 });
    auto update = ZPRLayoutAnimation::fromConfig(0.4, parse(R"({"type": "linear"})"));
    std::vector<bool> completions;
    update->performAnimations([&] { view->setFrame({ 100, 0, 100, 100 }); }, [&](bool finished) { completions.push_back(finished); }, animator);
    EXPECT_EQ(view->frame().x, 100) << "the model moves at once";
    run(0.1);
    // 0.1 s of a 0.4 s linear animation is a quarter of the way: 50 + 25 = 75.
    EXPECT_NEAR(view->layer().presentedPosition().x, 75, 1) << "a quarter of the way, shown";

    // A second layout change mid-way starts from what is shown; the first animation ends
    // unfinished, the second finishes, each calls back once.
    update->performAnimations([&] { view->setFrame({ 0, 0, 100, 100 }); }, [&](bool finished) { completions.push_back(finished); }, animator);
    // Starting from about 75, the view now moves back towards 50 over 0.4 s, and after 0.02 s it
    // is still above 60.
    run(0.02);
    EXPECT_GT(view->layer().presentedPosition().x, 60);
    run(0.5);
    EXPECT_EQ(view->layer().presentedPosition().x, 50);
    // After 0.5 s more, both animations are over and the layer shows its model; each completion
    // ran once, false for the interrupted animation and true for the other.
    EXPECT_TRUE(view->layer().isPresentingModel());
    EXPECT_THAT(completions, testing::ElementsAre(false, true));
    // No animation is left in the animator to step.
    EXPECT_EQ(animator.pendingAnimationCount(), 0u);
}

} // namespace
} // namespace zephra
