#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

using Log = std::vector<std::string>;

// A view that writes each touch callback it receives as "<name> <phase>".
class RecordingView final : public View {
public:
    RecordingView(std::string name, CGRect frame, Log& log)
        : View(frame)
        , m_name(std::move(name))
        , m_log(log)
    {
    }
    void touchesBegan(const TouchSet&, const TouchEvent&) override { m_log.push_back(m_name + " began"); }
    void touchesMoved(const TouchSet&, const TouchEvent&) override { m_log.push_back(m_name + " moved"); }
    void touchesEnded(const TouchSet&, const TouchEvent&) override { m_log.push_back(m_name + " ended"); }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override { m_log.push_back(m_name + " cancelled"); }

private:
    std::string m_name;
    Log& m_log;
};

// A recognizer that logs its callbacks and moves to the state scripted for a phase.
class ScriptedRecognizer final : public GestureRecognizer {
public:
    ScriptedRecognizer(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    std::optional<GestureRecognizerState> onBegan, onMoved, onEnded;
    bool preventsOthers = true;

    bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return preventsOthers; }

    void touchesBegan(const TouchSet&, const TouchEvent&) override { step("began", onBegan); }
    void touchesMoved(const TouchSet&, const TouchEvent&) override { step("moved", onMoved); }
    void touchesEnded(const TouchSet&, const TouchEvent&) override { step("ended", onEnded); }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override { m_log.push_back(m_name + " saw cancelled"); }
    void reset() override { m_log.push_back(m_name + " reset"); }

private:
    void step(const char* phase, const std::optional<GestureRecognizerState>& next)
    {
        m_log.push_back(m_name + " saw " + phase);
        if (next)
            setState(*next);
    }
    std::string m_name;
    Log& m_log;
};

// A window with a container (0,0 200x200) holding two side-by-side views: left (0,0 100x100) and
// right (100,0 100x100); a sibling view "other" sits beside the container.
struct Scene {
    Log log;
    std::shared_ptr<Window> window = std::make_shared<Window>(CGRect { 0, 0, 400, 400 });
    std::shared_ptr<RecordingView> container = std::make_shared<RecordingView>("container", CGRect { 0, 0, 200, 200 }, log);
    std::shared_ptr<RecordingView> left = std::make_shared<RecordingView>("left", CGRect { 0, 0, 100, 100 }, log);
    std::shared_ptr<RecordingView> right = std::make_shared<RecordingView>("right", CGRect { 100, 0, 100, 100 }, log);
    std::shared_ptr<RecordingView> other = std::make_shared<RecordingView>("other", CGRect { 200, 0, 100, 100 }, log);

    Scene()
    {
        window->addSubview(container);
        window->addSubview(other);
        container->addSubview(left);
        container->addSubview(right);
    }

    std::shared_ptr<ScriptedRecognizer> recognizerOn(View& view, const std::string& name)
    {
        auto recognizer = std::make_shared<ScriptedRecognizer>(name, log);
        view.addGestureRecognizer(recognizer);
        return recognizer;
    }
};

// The touch stays with the view it began on, wherever the finger goes; the recognizers of that
// view and of its ancestors watch it, those of other views do not; and the view hears of the
// touch after the recognizers.
TEST(TouchDelivery, TheTouchStaysWithItsViewAndItsAncestorsRecognizersWatchIt)
{
    Scene scene;
    auto onLeft = scene.recognizerOn(*scene.left, "leftRecognizer");
    auto onContainer = scene.recognizerOn(*scene.container, "containerRecognizer");
    auto onOther = scene.recognizerOn(*scene.other, "otherRecognizer");

    scene.window->handleTouch(TouchPhase::Began, 5, { 10, 10 }, 1.0);
    ASSERT_EQ(scene.window->activeTouches().size(), 1u);
    std::shared_ptr<Touch> touch = scene.window->activeTouches()[0];
    EXPECT_EQ(touch->view(), scene.left);
    EXPECT_EQ(touch->window(), scene.window);
    scene.window->handleTouch(TouchPhase::Moved, 5, { 150, 20 }, 1.1); // Over "right" now.
    EXPECT_EQ(touch->locationInView(scene.right.get()).x, 50);
    EXPECT_EQ(touch->previousLocationInWindow().x, 10);
    scene.window->handleTouch(TouchPhase::Ended, 5, { 150, 20 }, 1.2);

    const Log expected {
        "leftRecognizer saw began", "containerRecognizer saw began", "left began",
        "leftRecognizer saw moved", "containerRecognizer saw moved", "left moved",
        "leftRecognizer saw ended", "containerRecognizer saw ended",
        // Still possible once their only touch is over: they fail and are reset, and the end
        // they held back (recognizers delay ends by default) reaches the view.
        "leftRecognizer reset", "containerRecognizer reset", "left ended",
    };
    EXPECT_EQ(scene.log, expected);
    EXPECT_TRUE(scene.window->activeTouches().empty());
    EXPECT_EQ(onOther->state(), GestureRecognizerState::Possible);
    EXPECT_EQ(onLeft->state(), GestureRecognizerState::Possible);
}

// Reports that do not fit the finger's state are ignored rather than inventing touches.
TEST(TouchDelivery, ReportsOutOfStepAreIgnored)
{
    Scene scene;
    scene.window->handleTouch(TouchPhase::Moved, 1, { 10, 10 }, 1.0);
    scene.window->handleTouch(TouchPhase::Ended, 1, { 10, 10 }, 1.0);
    EXPECT_TRUE(scene.log.empty());
    scene.window->handleTouch(TouchPhase::Began, 1, { 10, 10 }, 1.0);
    scene.window->handleTouch(TouchPhase::Began, 1, { 150, 10 }, 1.1); // The same finger again.
    EXPECT_EQ(scene.log, (Log { "left began" }));
    EXPECT_EQ(scene.window->activeTouches().size(), 1u);
}

// A recognizer that recognizes cancels the touches in the view under it, unless it leaves them;
// with a delayed begin the view hears nothing until the recognizer has failed.
TEST(TouchDelivery, RecognizersCancelOrDelayWhatTheViewHears)
{
    struct Case {
        const char* name;
        bool cancels;
        bool delaysBegan;
        bool recognizeOnMove;
        Log viewHears;
    };
    const Case cases[] = {
        { "cancels", true, false, true, { "left began", "left cancelled" } },
        { "leaves", false, false, true, { "left began", "left moved", "left moved", "left ended" } },
        // Delayed, then recognized: the view never hears of the touch.
        { "delaysThenRecognizes", true, true, true, {} },
        // Delayed, never recognized: the view hears everything once the recognizer fails at the end.
        { "delaysThenFails", true, true, false, { "left began", "left ended" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto recognizer = scene.recognizerOn(*scene.container, "pan");
        recognizer->setCancelsTouchesInView(c.cancels);
        recognizer->setDelaysTouchesBegan(c.delaysBegan);
        if (c.recognizeOnMove) {
            recognizer->onMoved = GestureRecognizerState::Began;
            recognizer->onEnded = GestureRecognizerState::Ended;
        }
        scene.window->handleTouch(TouchPhase::Began, 1, { 10, 10 }, 1.0);
        scene.window->handleTouch(TouchPhase::Moved, 1, { 20, 10 }, 1.1);
        scene.window->handleTouch(TouchPhase::Moved, 1, { 30, 10 }, 1.2);
        scene.window->handleTouch(TouchPhase::Ended, 1, { 30, 10 }, 1.3);
        Log viewHears;
        for (const std::string& line : scene.log) {
            if (line.rfind("left ", 0) == 0)
                viewHears.push_back(line);
        }
        EXPECT_EQ(viewHears, c.viewHears);
        EXPECT_EQ(recognizer->state(), GestureRecognizerState::Possible);
    }
}

// A recognizer that recognizes stops the others watching the same touch, where both agree:
// one still possible fails, one under way is cancelled and reset (so it stops watching).
TEST(TouchDelivery, ARecognizerThatWinsStopsThePreventableOthers)
{
    Scene scene;
    auto watcher = scene.recognizerOn(*scene.left, "watcher");
    watcher->onBegan = GestureRecognizerState::Began; // Under way from the first touch, as a touch handler is.
    watcher->preventsOthers = false;
    watcher->setCancelsTouchesInView(false);
    auto idle = scene.recognizerOn(*scene.left, "idle");
    idle->setCancelsTouchesInView(false);
    auto winner = scene.recognizerOn(*scene.container, "winner");
    winner->onMoved = GestureRecognizerState::Began;
    winner->setCancelsTouchesInView(false);

    std::vector<GestureRecognizerState> watcherActions;
    auto counting = std::make_shared<GestureRecognizer>([&](GestureRecognizer& r) { watcherActions.push_back(r.state()); });
    scene.left->addGestureRecognizer(counting);
    counting->setCancelsTouchesInView(false);

    scene.window->handleTouch(TouchPhase::Began, 1, { 10, 10 }, 1.0);
    EXPECT_EQ(watcher->state(), GestureRecognizerState::Began);
    counting->setState(GestureRecognizerState::Began);
    scene.log.clear();
    scene.window->handleTouch(TouchPhase::Moved, 1, { 20, 10 }, 1.1);

    EXPECT_EQ(winner->state(), GestureRecognizerState::Began);
    EXPECT_EQ(watcher->state(), GestureRecognizerState::Possible); // Cancelled, then reset.
    EXPECT_NE(std::find(scene.log.begin(), scene.log.end(), "watcher reset"), scene.log.end());
    EXPECT_NE(std::find(scene.log.begin(), scene.log.end(), "idle reset"), scene.log.end());
    EXPECT_EQ(watcherActions, (std::vector { GestureRecognizerState::Began, GestureRecognizerState::Cancelled }));
    // Only the winner watches the touch now.
    const TouchSet& touches = scene.window->activeTouches();
    ASSERT_EQ(touches.size(), 1u);
    ASSERT_EQ(touches[0]->gestureRecognizers().size(), 1u);
    EXPECT_EQ(touches[0]->gestureRecognizers()[0], winner);
}

// Turning a recognizer off while it is under way cancels it and resets it; it watches nothing.
TEST(TouchDelivery, DisablingARecognizerUnderWayCancelsAndResetsIt)
{
    Scene scene;
    auto recognizer = scene.recognizerOn(*scene.left, "r");
    recognizer->onBegan = GestureRecognizerState::Began;
    recognizer->setCancelsTouchesInView(false);
    scene.window->handleTouch(TouchPhase::Began, 1, { 10, 10 }, 1.0);
    scene.log.clear();
    recognizer->setEnabled(false);
    EXPECT_EQ(scene.log, (Log { "r reset" }));
    EXPECT_EQ(recognizer->state(), GestureRecognizerState::Possible);
    EXPECT_TRUE(recognizer->touches().empty());
    scene.window->handleTouch(TouchPhase::Moved, 1, { 20, 10 }, 1.1);
    EXPECT_EQ(scene.log, (Log { "r reset", "left moved" }));
}

// Quick taps at about the same place count up; a far or late one starts again at 1.
TEST(TouchDelivery, TapsInQuickSuccessionCountUp)
{
    Scene scene;
    auto tapCountOfTapAt = [&](CGPoint point, double time) {
        scene.window->handleTouch(TouchPhase::Began, 1, point, time);
        int count = scene.window->activeTouches()[0]->tapCount();
        scene.window->handleTouch(TouchPhase::Ended, 1, point, time + 0.05);
        return count;
    };
    EXPECT_EQ(tapCountOfTapAt({ 10, 10 }, 1.0), 1);
    EXPECT_EQ(tapCountOfTapAt({ 12, 10 }, 1.2), 2);
    EXPECT_EQ(tapCountOfTapAt({ 150, 10 }, 1.4), 1);
    EXPECT_EQ(tapCountOfTapAt({ 150, 10 }, 3.0), 1);
}

} // namespace
} // namespace zephra
