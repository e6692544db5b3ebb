/*
 * Drives PointerTranslator through table-driven cases. Each case replays its inputs, in order,
 * into a fresh translator whose sink records every touch. The recorded touches must match the
 * expected list in phase, finger number, point and timestamp. Each input's timestamp is its index,
 * so an expected timestamp names the input that produced the touch. After each case no touch may
 * remain active, which checks that ends and cancellations leave the translator empty.
 */
#include "platform/sdl/PointerTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

// One input step of a case: what the window system reported.
struct Input {
    // kind picks the translator method the replay loop calls; the other fields are read only by
    // the kinds that need them, so finger steps pass {} for the button.
    enum Kind { MouseDown, MouseMove, MouseUp, FingerDown, FingerMove, FingerUp, CancelAll } kind;
    CGPoint point {};
    MouseButton button = MouseButton::Primary;
    int64_t systemFinger = 0;
};

struct TranslationCase {
    std::string name;
    std::vector<Input> inputs;
    std::vector<PointerTouch> expected; // Timestamps are the input's index.
};

using P = PointerPhase;
// Mouse touches expect this number, while fingers are numbered from kMouseFinger + 1, so the first
// finger in a case is 1 and the next is 2, whatever the system's number (900 and 77 in the
// two-finger case).
constexpr uint64_t kMouse = PointerTranslator::kMouseFinger;

TEST(PointerTranslator, TurnsPointerInputIntoTouches)
{
    // In the cancel case both cancellations carry timestamp 3, the CancelAll step's index, the
    // mouse at its last moved point (2, 2); the later MouseUp and FingerUp report nothing because
    // cancelAll emptied the translator.
    const TranslationCase cases[] = {
        { "a mouse drag is one touch",
            { { Input::MouseDown, { 10, 10 } }, { Input::MouseMove, { 12, 10 } }, { Input::MouseMove, { 20, 30 } }, { Input::MouseUp, { 20, 30 } } },
            { { P::Began, kMouse, { 10, 10 }, 0 }, { P::Moved, kMouse, { 12, 10 }, 1 }, { P::Moved, kMouse, { 20, 30 }, 2 }, { P::Ended, kMouse, { 20, 30 }, 3 } } },
        { "motion without the button held is no touch",
            { { Input::MouseMove, { 5, 5 } }, { Input::MouseUp, { 5, 5 } } },
            {} },
        { "other buttons during a drag neither start nor end it",
            { { Input::MouseDown, { 1, 1 } }, { Input::MouseDown, { 1, 1 }, MouseButton::Other }, { Input::MouseUp, { 2, 2 }, MouseButton::Other }, { Input::MouseUp, { 3, 3 } } },
            { { P::Began, kMouse, { 1, 1 }, 0 }, { P::Ended, kMouse, { 3, 3 }, 3 } } },
        { "a second primary press without its release keeps the first touch",
            { { Input::MouseDown, { 1, 1 } }, { Input::MouseDown, { 4, 4 } }, { Input::MouseUp, { 4, 4 } } },
            { { P::Began, kMouse, { 1, 1 }, 0 }, { P::Ended, kMouse, { 4, 4 }, 2 } } },
        { "motion to the same point is not a move",
            { { Input::MouseDown, { 7, 7 } }, { Input::MouseMove, { 7, 7 } }, { Input::MouseUp, { 7, 7 } } },
            { { P::Began, kMouse, { 7, 7 }, 0 }, { P::Ended, kMouse, { 7, 7 }, 2 } } },
        { "two fingers are two touches with their own numbers",
            { { Input::FingerDown, { 1, 1 }, {}, 900 }, { Input::FingerDown, { 2, 2 }, {}, 77 }, { Input::FingerMove, { 3, 3 }, {}, 900 }, { Input::FingerUp, { 2, 2 }, {}, 77 }, { Input::FingerUp, { 3, 3 }, {}, 900 } },
            { { P::Began, 1, { 1, 1 }, 0 }, { P::Began, 2, { 2, 2 }, 1 }, { P::Moved, 1, { 3, 3 }, 2 }, { P::Ended, 2, { 2, 2 }, 3 }, { P::Ended, 1, { 3, 3 }, 4 } } },
        { "a finger number reused by the system is a new touch",
            { { Input::FingerDown, { 1, 1 }, {}, 5 }, { Input::FingerUp, { 1, 1 }, {}, 5 }, { Input::FingerDown, { 1, 1 }, {}, 5 }, { Input::FingerUp, { 1, 1 }, {}, 5 } },
            { { P::Began, 1, { 1, 1 }, 0 }, { P::Ended, 1, { 1, 1 }, 1 }, { P::Began, 2, { 1, 1 }, 2 }, { P::Ended, 2, { 1, 1 }, 3 } } },
        { "unknown fingers are ignored",
            { { Input::FingerMove, { 1, 1 }, {}, 3 }, { Input::FingerUp, { 1, 1 }, {}, 3 } },
            {} },
        { "cancelling ends every touch where it last was, and nothing after it",
            { { Input::MouseDown, { 1, 1 } }, { Input::FingerDown, { 9, 9 }, {}, 4 }, { Input::MouseMove, { 2, 2 } }, { Input::CancelAll }, { Input::MouseUp, { 3, 3 } }, { Input::FingerUp, { 9, 9 }, {}, 4 } },
            { { P::Began, kMouse, { 1, 1 }, 0 }, { P::Began, 1, { 9, 9 }, 1 }, { P::Moved, kMouse, { 2, 2 }, 2 }, { P::Cancelled, kMouse, { 2, 2 }, 3 }, { P::Cancelled, 1, { 9, 9 }, 3 } } },
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PointerTouch> touches;
        // A new translator for each case, so finger numbering restarts at 1 and no touch carries
        // over between cases.
        PointerTranslator translator([&](const PointerTouch& touch) { touches.push_back(touch); });
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            const Input& input = c.inputs[i];
            double at = double(i);
            switch (input.kind) {
            case Input::MouseDown: translator.mouseDown(input.button, input.point, at); break;
            case Input::MouseMove: translator.mouseMoved(input.point, at); break;
            case Input::MouseUp: translator.mouseUp(input.button, input.point, at); break;
            case Input::FingerDown: translator.fingerDown(input.systemFinger, input.point, at); break;
            case Input::FingerMove: translator.fingerMoved(input.systemFinger, input.point, at); break;
            case Input::FingerUp: translator.fingerUp(input.systemFinger, input.point, at); break;
            case Input::CancelAll: translator.cancelAll(at); break;
            }
        }
        // A count mismatch returns from the whole test here, skipping later cases, so the loop
        // below never indexes past either vector.
        ASSERT_EQ(touches.size(), c.expected.size());
        for (size_t i = 0; i < touches.size(); ++i) {
            SCOPED_TRACE(i);
            // Fields are compared one by one rather than with the struct's defaulted equality, so
            // a failure names the field that differs.
            EXPECT_EQ(touches[i].phase, c.expected[i].phase);
            EXPECT_EQ(touches[i].finger, c.expected[i].finger);
            EXPECT_EQ(touches[i].point, c.expected[i].point);
            EXPECT_EQ(touches[i].timestamp, c.expected[i].timestamp);
        }
        // Also checks that ignored inputs, such as a move for an unknown finger, did not leave a
        // touch behind.
        EXPECT_EQ(translator.activeTouchCount(), 0u);
    }
}

} // namespace
} // namespace zephra
