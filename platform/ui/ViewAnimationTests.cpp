/*
 * Checks the timing curves and the animator end to end. AnimatorFixture pairs a ViewAnimator with
 * a manual clock and this thread's run loop. Its set() plays the part of a view setter: it changes
 * the model at once and, inside an animate() block, records a step that moves shown from the start
 * value to the new one. advance() moves the clock and gives the loop one pass without waiting,
 * which is how each test delivers frames. The tests cover curve bounds and shapes, delayed linear
 * progress with a single completion, takeover from the shown value, empty and chained animations,
 * removal, and reading the pending count from another thread.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zephra {
namespace {

using testing::ElementsAre;

// One frame at 60 frames per second, used to step just past a takeover.
constexpr auto kFrame = std::chrono::nanoseconds(16'666'667);

// An animator on a manual clock and this thread's loop, and one animatable value the way a view
// would expose it: setting it inside an animation records a step.
struct AnimatorFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    // Declared after clock and loop, which it takes, so those are constructed first.
    ViewAnimator animator { clock, loop };

    struct Value {
        double model = 0;
        double shown = 0;
    };

    void set(Value& value, double to, const char* key = "alpha")
    {
        ViewAnimator* recorder = ViewAnimator::recording();
        // With beginFromCurrentState the new animation starts from what is on screen; otherwise it
        // starts from the previous model value.
        double from = recorder && recorder->beginsFromCurrentState() ? value.shown : value.model;
        value.model = to;
        if (!recorder) {
            value.shown = to;
            return;
        }
        // The step captures value by reference, so a Value must outlive any animation of it. At
        // progress 0.5 from 0.5 to 0 it shows 0.25.
        recorder->addPropertyAnimation(&value, key, [&value, from, to](double progress) { value.shown = from + (to - from) * progress; });
    }
    void advance(Clock::Duration by)
    {
        clock->advance(by);
        loop->runOnce(Clock::Duration::zero());
    }
    void advanceSeconds(double seconds) { advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds))); }
};

TEST(ViewAnimationProgress, CurvesAndSprings)
{
    ViewAnimationOptions linear { .curve = ViewAnimationCurve::Linear };
    ViewAnimationOptions easeIn { .curve = ViewAnimationCurve::EaseIn };
    ViewAnimationOptions easeOut { .curve = ViewAnimationCurve::EaseOut };
    ViewAnimationOptions easeInOut { .curve = ViewAnimationCurve::EaseInOut };
    // Damping 0.3 takes the underdamped branch, while damping 1 takes the critically damped one.
    ViewAnimationOptions bouncy { .spring = true, .springDamping = 0.3, .initialSpringVelocity = 0 };
    ViewAnimationOptions critical { .spring = true, .springDamping = 1, .initialSpringVelocity = 0 };
    // Every option set is pinned to 0 at and before the start, and to 1 at and after the end.
    for (const auto& options : { linear, easeIn, easeOut, easeInOut, bouncy, critical }) {
        EXPECT_EQ(ViewAnimationProgress(options, 0), 0);
        EXPECT_EQ(ViewAnimationProgress(options, -1), 0);
        EXPECT_EQ(ViewAnimationProgress(options, 1), 1);
        EXPECT_EQ(ViewAnimationProgress(options, 2), 1);
    }
    EXPECT_DOUBLE_EQ(ViewAnimationProgress(linear, 0.25), 0.25);
    // At a quarter of the time, ease-in is well under a quarter of the distance and ease-out well
    // over it.
    EXPECT_LT(ViewAnimationProgress(easeIn, 0.25), 0.1) << "slow start";
    EXPECT_GT(ViewAnimationProgress(easeOut, 0.25), 0.35) << "fast start";
    EXPECT_NEAR(ViewAnimationProgress(easeInOut, 0.5), 0.5, 1e-6) << "symmetric";

    double highest = 0;
    double criticalHighest = 0;
    double previous = 0;
    bool monotonic = true;
    // Samples 1% to 99%, strictly inside the range where the formulas apply.
    for (int i = 1; i < 100; ++i) {
        highest = std::max(highest, ViewAnimationProgress(bouncy, i / 100.0));
        double value = ViewAnimationProgress(critical, i / 100.0);
        criticalHighest = std::max(criticalHighest, value);
        monotonic = monotonic && value >= previous;
        previous = value;
        EXPECT_GE(ViewAnimationProgress(easeInOut, i / 100.0), ViewAnimationProgress(easeInOut, (i - 1) / 100.0));
    }
    EXPECT_GT(highest, 1.2) << "a lightly damped spring overshoots";
    EXPECT_LE(criticalHighest, 1.0);
    EXPECT_TRUE(monotonic) << "a critically damped spring without velocity does not";
    EXPECT_NEAR(ViewAnimationProgress(critical, 0.99), 1, 0.01) << "settled by the end";
}

TEST(ViewAnimator, StepsAlongTheCurveAndCompletesOnce)
{
    AnimatorFixture f;
    AnimatorFixture::Value alpha;
    std::vector<bool> completions;
    // Delay 0.1 s and duration 0.2 s, so the change runs from 0.1 s to 0.3 s after this call.
    f.animator.animate({ .duration = 0.2, .delay = 0.1, .curve = ViewAnimationCurve::Linear },
        [&] { f.set(alpha, 1); }, [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(alpha.model, 1) << "the model takes the new value at once";
    EXPECT_EQ(alpha.shown, 0);
    EXPECT_EQ(ViewAnimator::recording(), nullptr) << "recording ends with the block";

    // At 0.05 s elapsed, t is negative and the step is skipped.
    f.advanceSeconds(0.05);
    EXPECT_EQ(alpha.shown, 0) << "waiting out the delay";
    f.advanceSeconds(0.1);
    // At 0.15 s elapsed, t = (0.15 - 0.1) / 0.2 = 0.25, and the linear curve shows 0.25.
    EXPECT_NEAR(alpha.shown, 0.25, 0.09);
    f.advanceSeconds(0.1);
    // At 0.25 s elapsed, t = 0.75.
    EXPECT_NEAR(alpha.shown, 0.75, 0.09);
    EXPECT_TRUE(completions.empty());
    // At 0.35 s the time is past the end, so the final step sets exactly 1 and the group has no
    // live track left.
    f.advanceSeconds(0.1);
    EXPECT_EQ(alpha.shown, 1);
    f.advanceSeconds(0.5);
    // Still exactly one completion, reporting finished.
    EXPECT_THAT(completions, ElementsAre(true));
    EXPECT_EQ(f.animator.pendingAnimationCount(), 0u);
}

TEST(ViewAnimator, ALaterAnimationTakesOverFromWhatIsShown)
{
    AnimatorFixture f;
    AnimatorFixture::Value alpha;
    std::vector<std::string> completions;
    ViewAnimationOptions options { .duration = 0.2, .curve = ViewAnimationCurve::Linear, .beginFromCurrentState = true };
    f.animator.animate(options, [&] { f.set(alpha, 1); }, [&](bool finished) { completions.push_back(finished ? "first finished" : "first stopped"); });
    // Halfway through the 0.2 s, so shown should be near 0.5.
    f.advanceSeconds(0.1);
    double shown = alpha.shown;
    ASSERT_GT(shown, 0.3);
    ASSERT_LT(shown, 0.7);

    // Recording the same object and key stops the first track and marks its group unfinished. Step
    // 0 of the new track keeps shown where it was.
    f.animator.animate(options, [&] { f.set(alpha, 0); }, [&](bool finished) { completions.push_back(finished ? "second finished" : "second stopped"); });
    EXPECT_DOUBLE_EQ(alpha.shown, shown) << "begins from the current state";
    f.advance(kFrame);
    // The first group's completion waits for the next frame's completeGroups().
    EXPECT_THAT(completions, ElementsAre("first stopped"));
    EXPECT_LT(alpha.shown, shown);
    // 0.3 s exceeds the second animation's 0.2 s, so it reaches 0 and finishes.
    f.advanceSeconds(0.3);
    EXPECT_EQ(alpha.shown, 0);
    EXPECT_THAT(completions, ElementsAre("first stopped", "second finished"));
}

TEST(ViewAnimator, EmptyAnimationsTakeTheirTimeAndCompletionsMayAnimateAgain)
{
    AnimatorFixture f;
    AnimatorFixture::Value alpha;
    std::vector<std::string> events;
    // With no change block, the group has no tracks and completes once its 0.1 s have passed.
    f.animator.animate({ .duration = 0.1 }, {}, [&](bool finished) {
        events.push_back(finished ? "empty finished" : "empty stopped");
        // Started from a completion after the empty group was removed, so its start time is the
        // moment that group completed.
        f.animator.animate({ .duration = 0.1 }, [&] { f.set(alpha, 1); }, [&](bool done) { events.push_back(done ? "chained finished" : "chained stopped"); });
    });
    f.advanceSeconds(0.05);
    EXPECT_TRUE(events.empty());
    // 0.11 s elapsed passes the empty group's end.
    f.advanceSeconds(0.06);
    EXPECT_THAT(events, ElementsAre("empty finished"));
    f.advanceSeconds(0.2);
    EXPECT_THAT(events, ElementsAre("empty finished", "chained finished"));
    EXPECT_EQ(alpha.shown, 1);

    // Removing a view's animations shows the end values and ends the animation unfinished.
    f.animator.animate({ .duration = 1 }, [&] { f.set(alpha, 0.5); }, [&](bool done) { events.push_back(done ? "removed finished" : "removed stopped"); });
    // The step jumps to 0.5 and the completion runs inside this call, before any frame.
    f.animator.removeAnimations(&alpha);
    EXPECT_EQ(alpha.shown, 0.5);
    EXPECT_EQ(events.back(), "removed stopped");

    // Outside an animation a change shows at once.
    f.set(alpha, 0.25);
    EXPECT_EQ(alpha.shown, 0.25);
}

TEST(ViewAnimator, PendingCountIsReadableFromAnotherThread)
{
    AnimatorFixture f;
    AnimatorFixture::Value alpha;
    std::atomic<bool> done { false };
    std::atomic<size_t> highest { 0 };
    // The reader only loads the atomic count and touches no other animator state.
    std::thread reader([&] {
        // An idle check on another thread polls the count while the main thread animates.
        while (!done.load())
            highest.store(std::max(highest.load(), f.animator.pendingAnimationCount()));
    });
    for (int round = 0; round < 50; ++round) {
        // Each 0.02 s animation ends within the 0.05 s advance, so at most one is pending at a
        // time. A null completion is allowed.
        f.animator.animate({ .duration = 0.02 }, [&] { f.set(alpha, round); }, {});
        f.advanceSeconds(0.05);
    }
    done.store(true);
    reader.join();
    EXPECT_LE(highest.load(), 1u);
    EXPECT_EQ(f.animator.pendingAnimationCount(), 0u);
}

} // namespace
} // namespace zephra
