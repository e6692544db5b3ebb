#include "Zephra/Views/ZPRTouchHandler.h"

#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/Views/ZPRTouchEvent.h"
#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zephra {
namespace {

// Keeps every event the dispatcher is given (observers see each one before it is queued).
class EventLog final : public ZPREventDispatcherObserver {
public:
    void eventDispatcherWillDispatchEvent(const std::shared_ptr<ZPREvent>& event) override
    {
        events.push_back(std::dynamic_pointer_cast<ZPRTouchEvent>(event));
    }
    std::vector<std::shared_ptr<ZPRTouchEvent>> events;
};

dynamic record(double timestamp)
{
    return dynamic::object("timestamp", timestamp);
}

// A window holding a root content view (tag 1) at (0, 10), which holds a button (tag 3) at
// (20, 20) 100 x 50 with an untagged label inside it at (10, 10).
struct Root {
    std::shared_ptr<Window> window = std::make_shared<Window>(CGRect { 0, 0, 400, 400 });
    std::shared_ptr<ZPRView> root = ZPRView::make({ 0, 10, 300, 300 });
    std::shared_ptr<ZPRView> button = ZPRView::make({ 20, 20, 100, 50 });
    std::shared_ptr<View> label = View::make({ 10, 10, 40, 20 });
    std::shared_ptr<ZPREventDispatcher> dispatcher = std::make_shared<ZPREventDispatcher>();
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<ZPRTouchHandler> handler = ZPRTouchHandler::make(dispatcher);

    Root()
    {
        setZephraTag(*root, 1);
        setZephraTag(*button, 3);
        window->addSubview(root);
        root->addSubview(button);
        button->addSubview(label);
        dispatcher->initialize();
        dispatcher->addDispatchObserver(log);
        handler->attachToView(*root);
    }

    // "<name> identifiers [changed]" of each event sent, e.g. "touchEnd 1,2 [0]".
    std::vector<std::string> summary() const
    {
        std::vector<std::string> lines;
        for (const auto& event : log->events) {
            std::string line = event->eventName() + " ";
            for (const dynamic& touch : event->zephraTouches().getArray())
                line += std::to_string(touch["identifier"].asInt()) + (&touch == &event->zephraTouches().getArray().back() ? "" : ",");
            line += " [";
            for (size_t index : event->changedIndexes())
                line += std::to_string(index) + (index == event->changedIndexes().back() ? "" : ",");
            lines.push_back(line + "]");
        }
        return lines;
    }
};

TEST(ZPRTouchHandler, IdentifiersFollowTheSequenceAndNeverRepeatOneInUse)
{
    struct Case {
        std::vector<int64_t> inUse;
        int64_t next;
    };
    const Case cases[] = {
        { {}, 1 },
        { { 1 }, 2 },
        { { 1, 2 }, 3 },
        { { 2, 0, 1 }, 3 }, // Candidate 2 is taken by the first record, so 3.
        { { 5, 6, 1 }, 2 }, // Candidate 2 is below 5: the walk stops at once.
        { { 10 }, 0 },      // After 10 the sequence goes on at 0.
        // The walk alone would give 5 here, which the second finger holds.
        { { 6, 5, 4 }, 7 },
        { { 3, 1, 2 }, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inUse));
        int64_t next = ZPRTouchHandler::nextIdentifier(c.inUse);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(std::count(c.inUse.begin(), c.inUse.end(), next), 0);
    }
}

// Records carry the tag under the finger (the label has none: its button's), page coordinates in
// the root, locations in the target view and the time in milliseconds. Lifting one of two fingers
// reports both records with only that finger changed, and leaves the other one tracked.
TEST(ZPRTouchHandler, ReportsEveryFingerWithTheChangedOnesMarked)
{
    Root r;
    r.window->handleTouch(TouchPhase::Began, 9, { 45, 45 }, 2.0); // On the label.
    r.window->handleTouch(TouchPhase::Began, 4, { 200, 200 }, 2.5); // On the root itself.
    r.window->handleTouch(TouchPhase::Moved, 9, { 50, 47 }, 2.75);
    r.window->handleTouch(TouchPhase::Ended, 9, { 50, 47 }, 3.0);

    EXPECT_EQ(r.summary(), (std::vector<std::string> { "touchStart 1 [0]", "touchStart 1,2 [1]", "touchMove 1,2 [0]", "touchEnd 1,2 [0]" }));
    const dynamic& lifted = r.log->events.back()->zephraTouches()[0];
    EXPECT_EQ(lifted["target"].asInt(), 3);
    EXPECT_EQ(lifted["pageX"].asDouble(), 50);
    EXPECT_EQ(lifted["pageY"].asDouble(), 37);
    EXPECT_EQ(lifted["locationX"].asDouble(), 30);
    EXPECT_EQ(lifted["locationY"].asDouble(), 17);
    EXPECT_EQ(lifted["timestamp"].asDouble(), 3000);
    EXPECT_FALSE(lifted.contains("force"));
    // The finger that did not change keeps its values from when it was last reported.
    const dynamic& resting = r.log->events.back()->zephraTouches()[1];
    EXPECT_EQ(resting["target"].asInt(), 1);
    EXPECT_EQ(resting["timestamp"].asDouble(), 2500);

    ASSERT_EQ(r.handler->zephraTouchesForTesting().size(), 1u);
    EXPECT_EQ(r.handler->zephraTouchesForTesting()[0]["identifier"].asInt(), 2);
    EXPECT_EQ(r.handler->state(), GestureRecognizerState::Changed);
    r.window->handleTouch(TouchPhase::Ended, 4, { 200, 200 }, 3.5);
    EXPECT_TRUE(r.handler->zephraTouchesForTesting().empty());
    EXPECT_EQ(r.handler->state(), GestureRecognizerState::Possible); // Ended, then reset.
    EXPECT_EQ(r.log->events.size(), 5u);                               // The reset had nothing to cancel.
}

// Starts and ends move the key on before and after themselves, so moves on either side never
// share one; the key wraps at 16 bits.
TEST(ZPRTouchHandler, OnlyUninterruptedMovesShareAKey)
{
    Root r;
    r.handler->setCoalescingKeyForTesting(65534);
    r.window->handleTouch(TouchPhase::Began, 1, { 45, 45 }, 1);
    r.window->handleTouch(TouchPhase::Moved, 1, { 46, 45 }, 2);
    r.window->handleTouch(TouchPhase::Moved, 1, { 47, 45 }, 3);
    r.window->handleTouch(TouchPhase::Began, 2, { 200, 200 }, 4);
    r.window->handleTouch(TouchPhase::Moved, 1, { 48, 45 }, 5);
    std::vector<uint16_t> keys;
    for (const auto& event : r.log->events)
        keys.push_back(event->coalescingKey());
    EXPECT_EQ(keys, (std::vector<uint16_t> { 65535, 0, 0, 1, 2 }));
    EXPECT_EQ(r.handler->coalescingKeyForTesting(), 2);
}

// Cancelling (the root's cancelTouches) and a recognizer outside the root taking the touch over
// both report every tracked finger as cancelled in one event and end the tracking; a recognizer
// inside the root cannot take touches from the handler.
TEST(ZPRTouchHandler, TrackingEndsInOneCancelForAllFingers)
{
    enum class Ender { Cancel, OutsideRecognizer, InsideRecognizer };
    for (Ender ender : { Ender::Cancel, Ender::OutsideRecognizer, Ender::InsideRecognizer }) {
        SCOPED_TRACE(static_cast<int>(ender));
        Root r;
        r.window->handleTouch(TouchPhase::Began, 1, { 45, 45 }, 1);
        r.window->handleTouch(TouchPhase::Began, 2, { 60, 45 }, 1);
        if (ender == Ender::Cancel) {
            r.handler->cancel();
        } else {
            // A recognizer that takes the touch on its first move, as a pan would.
            struct Pan final : GestureRecognizer {
                void touchesMoved(const TouchSet&, const TouchEvent&) override { setState(GestureRecognizerState::Began); }
            };
            auto pan = std::make_shared<Pan>();
            (ender == Ender::OutsideRecognizer ? static_cast<View&>(*r.window) : static_cast<View&>(*r.button)).addGestureRecognizer(pan);
            // A recognizer added while touches are down watches only later touches, so the pan
            // gets its own finger to recognize with, under the other two.
            r.window->handleTouch(TouchPhase::Began, 3, { 70, 45 }, 2);
            r.window->handleTouch(TouchPhase::Moved, 3, { 80, 45 }, 3);
        }
        std::vector<std::string> summary = r.summary();
        if (ender == Ender::InsideRecognizer) {
            EXPECT_EQ(summary.back(), "touchMove 1,2,3 [2]");
            EXPECT_EQ(r.handler->zephraTouchesForTesting().size(), 3u);
            continue;
        }
        EXPECT_EQ(summary.back(), ender == Ender::Cancel ? "touchCancel 1,2 [0,1]" : "touchCancel 1,2,3 [0,1,2]");
        EXPECT_TRUE(r.handler->zephraTouchesForTesting().empty());
        size_t sent = r.log->events.size();
        r.window->handleTouch(TouchPhase::Moved, 1, { 50, 45 }, 4);
        EXPECT_EQ(r.log->events.size(), sent) << "a finger no longer tracked is not reported";
    }
}

// A stylus carries its force (as a fraction of the most it can report) and altitude; a finger
// on this platform carries neither.
TEST(ZPRTouchHandler, OnlyAStylusCarriesForceAndAltitude)
{
    Root r;
    r.window->handleTouch(TouchPhase::Began, 1, { 45, 45 }, 1, TouchDetails { TouchType::Stylus, 3, 4, 0.5 });
    r.window->handleTouch(TouchPhase::Began, 2, { 60, 45 }, 1, TouchDetails { TouchType::Direct, 3, 4, 0.5 });
    const dynamic& touches = r.log->events.back()->zephraTouches();
    EXPECT_EQ(touches[0]["force"].asDouble(), 0.75);
    EXPECT_EQ(touches[0]["altitudeAngle"].asDouble(), 0.5);
    EXPECT_FALSE(touches[1].contains("force"));
    EXPECT_FALSE(touches[1].contains("altitudeAngle"));
}

// Of two merged moves the one with the newer records survives, carrying the changed fingers of
// both; only moves merge; the script gets the "top" name.
TEST(ZPRTouchEvent, MergedMovesKeepTheNewestRecordsAndEveryChangedFinger)
{
    struct Case {
        const char* name;
        std::vector<double> queuedTimes, newerTimes;
        std::vector<size_t> queuedChanged, newerChanged;
        double survivingFirstTime;
        std::vector<size_t> changed;
    };
    const Case cases[] = {
        { "newerWins", { 1, 1 }, { 2, 2 }, { 0 }, { 1 }, 2, { 0, 1 } },
        { "queuedNewerEverywhere", { 3, 3 }, { 2, 2 }, { 1 }, { 0 }, 3, { 0, 1 } },
        { "queuedNewerOnlyInPart", { 3, 1 }, { 2, 2 }, { 0 }, { 0 }, 2, { 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = [](const std::vector<double>& times) {
            dynamic list = dynamic::array();
            for (double time : times)
                list.push_back(record(time));
            return list;
        };
        auto queued = std::make_shared<ZPRTouchEvent>("touchMove", 1, records(c.queuedTimes), c.queuedChanged, 7);
        auto newer = std::make_shared<ZPRTouchEvent>("touchMove", 1, records(c.newerTimes), c.newerChanged, 7);
        auto merged = std::dynamic_pointer_cast<ZPRTouchEvent>(queued->coalesceWithEvent(newer));
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->zephraTouches()[0]["timestamp"].asDouble(), c.survivingFirstTime);
        EXPECT_EQ(merged->changedIndexes(), c.changed);
        EXPECT_EQ(merged->coalescingKey(), 7);
    }
    ZPRTouchEvent move("touchMove", 1, dynamic::array(record(1)), { 0 }, 0);
    ZPRTouchEvent end("touchEnd", 1, dynamic::array(record(1)), { 0 }, 0);
    EXPECT_TRUE(move.canCoalesce());
    EXPECT_FALSE(end.canCoalesce());
    EXPECT_EQ(toJson(end.arguments()), R"(["topTouchEnd",[{"timestamp":1.0}],[0]])");
    EXPECT_EQ(end.moduleDotMethod(), "ZPREventEmitter.receiveTouches");
}

} // namespace
} // namespace zephra
