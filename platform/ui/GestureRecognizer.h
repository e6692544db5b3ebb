#pragma once

// Watches the touches delivered inside its view (and the view's subviews) and turns them into a
// gesture. A recognizer sees a touch when the touch began on its view or a descendant; the window
// calls its touches... methods before the view under the touch hears of it. Its state drives what
// the window does next:
//   - Began (or Ended straight from Possible, a discrete gesture) makes it the winner over the
//     other recognizers of the same touches that it may prevent and that may be prevented by it:
//     those still Possible fail, those already under way are cancelled and reset.
//   - With cancelsTouchesInView, recognizing cancels the touches in the view under them.
//   - With delaysTouchesBegan, the view hears of a new touch only once the recognizer has failed
//     (or the touch ends while it is still possible); delaysTouchesEnded does the same for ends.
//   - Ended, Cancelled and Failed are final: once the touches it watches are over (or at once for
//     Cancelled and Failed) the window calls reset() and puts it back to Possible.
// Disabling a recognizer that is under way cancels it (and resets it) at once.
//
// Threading: main queue only. Ownership: its view holds it strongly; it points back weakly. The
// delegate is not owned and must outlive the recognizer, or be cleared.

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <vector>

namespace zephra {

class GestureRecognizer;
class View;

enum class GestureRecognizerState { Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended };

// Optional answers a recognizer's owner may give about its cooperation with others.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Whether recognizer should see touch at all (asked when the touch begins).
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    // Whether recognizer and other may both recognize the same touches.
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    // The action runs on every change to Began, Changed, Ended (Recognized) or Cancelled.
    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    GestureRecognizerState state() const { return m_state; }
    // Subclasses move the state from their touches... methods; the window reads it afterwards.
    void setState(GestureRecognizerState);

    bool isEnabled() const { return m_enabled; }
    // Turning it off while it is under way cancels it and calls reset().
    void setEnabled(bool);

    // The view it is attached to (View::addGestureRecognizer), if any.
    std::shared_ptr<View> view() const { return m_view.lock(); }

    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool value) { m_cancelsTouchesInView = value; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool value) { m_delaysTouchesBegan = value; }
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool value) { m_delaysTouchesEnded = value; }

    GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }

    // The touches it watches now, in the order they began.
    const TouchSet& touches() const { return m_touches; }
    size_t numberOfTouches() const { return m_touches.size(); }
    // The centroid of its touches in view's coordinates (window coordinates for null).
    CGPoint locationInView(const View* view) const;

    // Touch callbacks, called by the window with the touches of this recognizer that changed.
    virtual void touchesBegan(const TouchSet&, const TouchEvent&) { }
    virtual void touchesMoved(const TouchSet&, const TouchEvent&) { }
    virtual void touchesEnded(const TouchSet&, const TouchEvent&) { }
    virtual void touchesCancelled(const TouchSet&, const TouchEvent&) { }
    // Back to the start of a gesture; called by the window after a final state.
    virtual void reset() { }

    // Whether this recognizer, recognizing, may stop other (default: yes).
    virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const;
    // Whether other, recognizing, may stop this one (default: yes).
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const;

private:
    friend class View;
    friend class TouchDelivery;

    Action m_action;
    GestureRecognizerState m_state = GestureRecognizerState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    bool m_delaysTouchesEnded = true;
    std::weak_ptr<View> m_view;
    GestureRecognizerDelegate* m_delegate = nullptr;
    TouchSet m_touches;
};

} // namespace zephra
