/*
 * Tests for DisplayLink run on a ManualClock and the calling thread's run loop. Each step moves
 * the clock and runs one loop pass that does not wait. The step then checks which frames fired and
 * the timestamp each one saw. The cases cover adding to a loop, pausing, resuming on the original
 * phase, invalidation, a loop that falls behind, and a callback that pauses its own link.
 */
#include "platform/displaylink/DisplayLink.h"

#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace zephra {
namespace {

// A 16 ms frame keeps every clock move a whole number of milliseconds, and the link's boundaries
// fall on multiples of it from the clock's time at creation.
constexpr auto kFrame = std::chrono::milliseconds(16);

// A link on a manual clock and the calling thread's loop, recording the timestamp of every frame.
struct LinkFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    std::vector<double> frames;
    std::shared_ptr<DisplayLink> link = DisplayLink::create([this](DisplayLink& link) { frames.push_back(link.timestamp()); }, clock, kFrame);

    // Invalidation drops the callback, which captures this fixture, so no later loop pass can push
    // into a destroyed frames vector.
    ~LinkFixture()
    {
        link->invalidate();
        loop->runOnce(Clock::Duration::zero());
    }
    // Moves the clock and lets the loop run what fell due.
    void advance(Clock::Duration by)
    {
        clock->advance(by);
        loop->runOnce(Clock::Duration::zero());
    }
    // Gives the time of now minus since, in seconds since the clock's epoch, which is the unit
    // timestamp() reports; since steps back to an earlier boundary when the clock has moved past
    // one.
    double secondsSinceEpoch(Clock::Duration since) const
    {
        return std::chrono::duration<double>((clock->now() - since).time_since_epoch()).count();
    }
};

TEST(DisplayLink, FiresOncePerFrameOnlyWhileInALoopAndNotPaused)
{
    LinkFixture f;
    f.advance(kFrame * 3);
    EXPECT_TRUE(f.frames.empty()) << "no frames before it is added to a loop";

    f.link->addToRunLoop(f.loop);
    f.advance(kFrame);
    f.advance(kFrame);
    ASSERT_EQ(f.frames.size(), 2u);
    // After two one-frame advances the clock sits exactly on a boundary, so the last frame's
    // timestamp equals now.
    EXPECT_DOUBLE_EQ(f.frames[1], f.secondsSinceEpoch(Clock::Duration::zero()));
    EXPECT_NEAR(f.frames[1] - f.frames[0], f.link->duration(), 1e-9);

    f.link->setPaused(true);
    f.advance(kFrame * 5);
    EXPECT_EQ(f.frames.size(), 2u) << "a paused link fires nothing";
    EXPECT_FALSE(f.loop->nextDeadline()) << "a paused link leaves the loop nothing to wait for";

    // Resuming half-way through a frame waits for the next boundary on the original phase.
    f.advance(kFrame / 2);
    f.link->setPaused(false);
    // At three quarters of the frame nothing fires; the next quarter reaches the boundary on the
    // original phase, and that gives the third frame.
    f.advance(kFrame / 4);
    EXPECT_EQ(f.frames.size(), 2u);
    f.advance(kFrame / 4);
    ASSERT_EQ(f.frames.size(), 3u);
    EXPECT_DOUBLE_EQ(f.frames[2], f.secondsSinceEpoch(Clock::Duration::zero()));

    f.link->invalidate();
    f.advance(kFrame * 2);
    EXPECT_EQ(f.frames.size(), 3u) << "an invalidated link never fires again";
    // Neither resuming nor adding to a loop brings an invalidated link back.
    f.link->setPaused(false);
    f.link->addToRunLoop(f.loop);
    f.advance(kFrame * 2);
    EXPECT_EQ(f.frames.size(), 3u);
}

TEST(DisplayLink, ALateLoopGetsOneFrameStampedWithTheCurrentBoundary)
{
    LinkFixture f;
    f.link->addToRunLoop(f.loop);
    // Four and a half frames pass before one loop pass: the link makes a single call, stamped with
    // the boundary half a frame back, not four calls.
    f.advance(kFrame * 4 + kFrame / 2);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_DOUBLE_EQ(f.frames[0], f.secondsSinceEpoch(kFrame / 2));
}

TEST(DisplayLink, TheCallbackMayPauseTheLink)
{
    LinkFixture f;
    int calls = 0;
    auto link = DisplayLink::create(
        [&](DisplayLink& link) {
            ++calls;
            // This works because no lock of the link is held while its callback runs; the second
            // advance shows that no further frame follows.
            link.setPaused(true);
        },
        f.clock, kFrame);
    link->addToRunLoop(f.loop);
    f.advance(kFrame);
    f.advance(kFrame);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(link->isPaused());
    // This link's callback captures calls by reference, and the fixture invalidates only its own
    // link.
    link->invalidate();
}

}
}
