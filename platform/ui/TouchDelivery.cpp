/*
 * Turns the window's per-finger reports into Touch objects and routes each report first to the
 * gesture recognizers watching that touch, then to the view it began on. Each report runs in a
 * fixed order: begin or update the touch, tell recognizers (one that recognizes may stop others
 * and cancel the view's touches), tell the view unless a possible recognizer delays it, retire an
 * ended touch, settle the recognizers involved, then deliver what is no longer held back.
 * Per-touch flags record what the view has heard, so it gets at most one begin and one end or
 * cancel.
 */
#include "platform/ui/TouchDelivery.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace zephra {

namespace {

// Two taps count as one multiple tap when the second begins this soon after the first ended, and
// this close to where it ended.
constexpr double kMultipleTapInterval = 0.35; // Seconds.
constexpr double kMultipleTapDistance = 20;   // Points.

// These are the states after which a recognizer takes no more touches; settleRecognizers()
// detaches and resets any recognizer found in one.
bool isFinal(GestureRecognizerState state)
{
    return state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled
        || state == GestureRecognizerState::Failed;
}

template <typename T>
void removeFrom(std::vector<std::shared_ptr<T>>& list, const T* item)
{
    std::erase_if(list, [item](const std::shared_ptr<T>& entry) { return entry.get() == item; });
}

template <typename T>
bool contains(const std::vector<std::shared_ptr<T>>& list, const T* item)
{
    return std::any_of(list.begin(), list.end(), [item](const std::shared_ptr<T>& entry) { return entry.get() == item; });
}

} // namespace

// Window's side.

void Window::handleTouch(TouchPhase phase, uint64_t finger, CGPoint pointInWindow, double timestamp, TouchDetails details)
{
    assertOn(*mainQueue());
    // The delivery is created on the first report, so a window that is never touched has none.
    if (!m_touchDelivery)
        m_touchDelivery = std::make_unique<TouchDelivery>(*this);
    m_touchDelivery->handleTouch(phase, finger, pointInWindow, timestamp, details);
}

void Window::cancelAllTouches(double timestamp)
{
    assertOn(*mainQueue());
    if (m_touchDelivery)
        m_touchDelivery->cancelAllTouches(timestamp);
}

const TouchSet& Window::activeTouches() const
{
    static const TouchSet none;
    return m_touchDelivery ? m_touchDelivery->activeTouches() : none;
}

// The events of a touch event.

TouchSet TouchEvent::touchesForView(const View& view) const
{
    TouchSet result;
    for (const auto& touch : m_touches) {
        // Matches the view the touch began on, not the view now under the finger.
        if (touch->view().get() == &view)
            result.push_back(touch);
    }
    return result;
}

TouchSet TouchEvent::touchesForGestureRecognizer(const GestureRecognizer& recognizer) const
{
    TouchSet result;
    for (const auto& touch : m_touches) {
        if (contains(touch->gestureRecognizers(), &recognizer))
            result.push_back(touch);
    }
    return result;
}

// Delivery.

std::shared_ptr<Touch> TouchDelivery::touchForFinger(uint64_t finger) const
{
    for (const auto& touch : m_activeTouches) {
        if (touch->finger() == finger)
            return touch;
    }
    return nullptr;
}

void TouchDelivery::handleTouch(TouchPhase phase, uint64_t finger, CGPoint point, double timestamp, TouchDetails details)
{
    std::shared_ptr<Touch> touch = touchForFinger(finger);
    switch (phase) {
    case TouchPhase::Began:
        // A finger cannot go down twice; the source lost a report, and the touch in progress stays.
        if (touch)
            return;
        touch = beginTouch(finger, point, timestamp, details);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
        if (!touch)
            return;
        touch->m_previousLocation = touch->m_location;
        touch->m_location = point;
        touch->m_timestamp = timestamp;
        touch->m_phase = phase;
        touch->m_details = details;
        break;
    // A Stationary report is ignored. The phase is only assigned below, to the touches this report
    // is not about.
    case TouchPhase::Stationary:
        return;
    }
    for (const auto& other : m_activeTouches) {
        if (other != touch)
            other->m_phase = TouchPhase::Stationary;
    }

    TouchEvent event(m_activeTouches, timestamp);
    // Recognizers hear the report before the view, so one that recognizes on it can cancel or hold
    // back the view's delivery of this very report.
    tellRecognizers(touch, event);
    tellView(touch, event);

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        if (phase == TouchPhase::Ended) {
            // Only a touch that ends, not one cancelled, counts toward the next tap count.
            m_lastTapLocation = point;
            m_lastTapTimestamp = timestamp;
            m_lastTapCount = touch->m_tapCount;
        }
        // The touch leaves each recognizer's list but keeps its own list. A deferred end can still
        // see who delays it, and a recognizer left with no touches can fail when settled.
        removeFrom(m_activeTouches, touch.get());
        for (const auto& recognizer : touch->m_recognizers)
            removeFrom(recognizer->m_touches, touch.get());
        // A cancel sets m_viewSawEnd in tellView(), so only ends held back by a delaying
        // recognizer are deferred here.
        if (!touch->m_viewSawEnd && !touch->m_viewCancelled && touch->view())
            m_deferredTouches.push_back(touch);
    }
    // Settling runs before flushing so that recognizers which just failed or finished, and were
    // reset, no longer delay the view; a tap's end reaches the view in the same report.
    settleRecognizers(event);
    flushDeferredViewDeliveries(event);
}

TouchDelivery::~TouchDelivery()
{
    for (const TouchSet* touches : { &m_activeTouches, &m_deferredTouches }) {
        for (const auto& touch : *touches) {
            for (const auto& recognizer : touch->m_recognizers)
                std::erase(recognizer->m_touches, touch);
            touch->m_recognizers.clear();
        }
    }
}

void TouchDelivery::cancelAllTouches(double timestamp)
{
    TouchSet touches = m_activeTouches;
    for (const auto& touch : touches)
        handleTouch(TouchPhase::Cancelled, touch->finger(), touch->locationInWindow(), timestamp, touch->m_details);
}

std::shared_ptr<Touch> TouchDelivery::beginTouch(uint64_t finger, CGPoint point, double timestamp, TouchDetails details)
{
    auto touch = std::make_shared<Touch>(finger, details);
    touch->m_timestamp = timestamp;
    touch->m_location = point;
    touch->m_previousLocation = point;
    touch->m_window = std::static_pointer_cast<Window>(m_window.shared_from_this());
    // A negative m_lastTapTimestamp means no tap yet. Example: a tap ends at (10,10) at 1.05 s and
    // a touch begins at (12,10) at 1.2 s. They are 0.15 s and 2 points apart, so the count is the
    // last plus one.
    if (m_lastTapTimestamp >= 0 && timestamp - m_lastTapTimestamp <= kMultipleTapInterval
        && std::hypot(point.x - m_lastTapLocation.x, point.y - m_lastTapLocation.y) <= kMultipleTapDistance)
        touch->m_tapCount = m_lastTapCount + 1;

    // The hit test sees the touches already down, as a touch event would carry them.
    TouchEvent probe(m_activeTouches, timestamp);
    // A null hit leaves the touch with no view, so the loop below adds no recognizers and no view
    // is told anything, though the touch stays active.
    std::shared_ptr<View> hit = m_window.hitTest(point, &probe);
    touch->m_view = hit;

    // The recognizers of the view and its ancestors, nearest first.
    for (std::shared_ptr<View> view = hit; view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            // A recognizer under way on another touch is not final, so it watches this one too;
            // final ones wait to be reset.
            if (!recognizer->isEnabled() || isFinal(recognizer->state()))
                continue;
            if (GestureRecognizerDelegate* delegate = recognizer->delegate(); delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))
                continue;
            touch->m_recognizers.push_back(recognizer);
            recognizer->m_touches.push_back(touch);
        }
    }
    m_activeTouches.push_back(touch);
    return touch;
}

void TouchDelivery::tellRecognizers(const std::shared_ptr<Touch>& touch, const TouchEvent& event)
{
    const TouchSet changed { touch };
    // A copy: a recognizer that wins takes others off the touch while the loop runs.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers = touch->m_recognizers;
    for (const auto& recognizer : recognizers) {
        if (!contains(touch->m_recognizers, recognizer.get()) || !recognizer->isEnabled() || isFinal(recognizer->state()))
            continue;
        // Recorded before the callback so settleRecognizers() sees every recognizer that heard
        // this report, including ones that stay possible.
        if (!contains(m_involved, recognizer.get()))
            m_involved.push_back(recognizer);
        GestureRecognizerState before = recognizer->state();
        switch (touch->m_phase) {
        case TouchPhase::Began:
            recognizer->touchesBegan(changed, event);
            break;
        case TouchPhase::Moved:
            recognizer->touchesMoved(changed, event);
            break;
        case TouchPhase::Ended:
            recognizer->touchesEnded(changed, event);
            break;
        case TouchPhase::Cancelled:
            recognizer->touchesCancelled(changed, event);
            break;
        case TouchPhase::Stationary:
            break;
        }
        noteStateChange(*recognizer, before, event);
    }
}

void TouchDelivery::noteStateChange(GestureRecognizer& recognizer, GestureRecognizerState before, const TouchEvent& event)
{
    GestureRecognizerState after = recognizer.state();
    // Only the step out of Possible counts: to Began (a gesture starting) or to Ended (one
    // recognized in a single step). Later steps do not, so others are prevented once.
    bool recognized = before == GestureRecognizerState::Possible
        && (after == GestureRecognizerState::Began || after == GestureRecognizerState::Ended);
    if (!recognized)
        return;
    preventOthers(recognizer);
    if (recognizer.cancelsTouchesInView())
        cancelTouchesInView(recognizer, event);
}

void TouchDelivery::preventOthers(GestureRecognizer& winner)
{
    TouchSet touches = winner.m_touches;
    for (const auto& touch : touches) {
        std::vector<std::shared_ptr<GestureRecognizer>> others = touch->m_recognizers;
        for (const auto& other : others) {
            if (other.get() == &winner || isFinal(other->state()))
                continue;
            GestureRecognizerDelegate* winnerDelegate = winner.delegate();
            GestureRecognizerDelegate* otherDelegate = other->delegate();
            bool simultaneous = (winnerDelegate && winnerDelegate->gestureRecognizerShouldRecognizeSimultaneously(winner, *other))
                || (otherDelegate && otherDelegate->gestureRecognizerShouldRecognizeSimultaneously(*other, winner));
            // Either delegate may let both run; otherwise both sides must agree, the winner able
            // to prevent and the other willing to be prevented.
            if (simultaneous || !winner.canPreventGestureRecognizer(*other) || !other->canBePreventedByGestureRecognizer(winner))
                continue;
            // A recognizer still deciding fails, and one already under way is cancelled. Either
            // way it is final and settleRecognizers() detaches and resets it.
            other->setState(other->state() == GestureRecognizerState::Possible ? GestureRecognizerState::Failed : GestureRecognizerState::Cancelled);
            if (!contains(m_involved, other.get()))
                m_involved.push_back(other);
        }
    }
}

void TouchDelivery::cancelTouchesInView(GestureRecognizer& recognizer, const TouchEvent& event)
{
    TouchSet touches = recognizer.m_touches;
    for (const auto& touch : touches) {
        if (touch->m_viewCancelled)
            continue;
        // The mark holds even when the view never heard the begin. tellView() and the flush then
        // skip the touch for good, so a touch that was delayed and then claimed never reaches the
        // view.
        touch->m_viewCancelled = true;
        std::shared_ptr<View> view = touch->view();
        if (view && touch->m_viewSawBegin && !touch->m_viewSawEnd)
            view->touchesCancelled({ touch }, event);
    }
}

bool TouchDelivery::isDelayedBy(const Touch& touch, bool (GestureRecognizer::*delays)() const)
{
    // The member-function pointer selects which delay flag to read. Only an enabled recognizer
    // still in Possible delays, so recognizing, failing or being detached lifts the delay.
    return std::any_of(touch.m_recognizers.begin(), touch.m_recognizers.end(), [delays](const std::shared_ptr<GestureRecognizer>& recognizer) {
        return recognizer->isEnabled() && ((*recognizer).*delays)() && recognizer->state() == GestureRecognizerState::Possible;
    });
}

void TouchDelivery::tellView(const std::shared_ptr<Touch>& touch, const TouchEvent& event)
{
    std::shared_ptr<View> view = touch->view();
    if (!view || touch->m_viewCancelled)
        return;
    const TouchSet changed { touch };
    bool beganDelayed = isDelayedBy(*touch, &GestureRecognizer::delaysTouchesBegan);
    switch (touch->m_phase) {
    case TouchPhase::Began:
        if (beganDelayed)
            return;
        touch->m_viewSawBegin = true;
        view->touchesBegan(changed, event);
        break;
    case TouchPhase::Moved:
        // Moves that arrive while the begin is delayed are dropped, not queued; once the delay
        // lifts the view gets the begin and only later moves.
        if (!touch->m_viewSawBegin) {
            if (beganDelayed)
                return;
            touch->m_viewSawBegin = true;
            view->touchesBegan(changed, event);
        }
        view->touchesMoved(changed, event);
        break;
    case TouchPhase::Ended:
        // Held back (the caller keeps the touch for later) while a recognizer may still claim it.
        if (beganDelayed || isDelayedBy(*touch, &GestureRecognizer::delaysTouchesEnded))
            return;
        if (!touch->m_viewSawBegin) {
            touch->m_viewSawBegin = true;
            view->touchesBegan(changed, event);
        }
        touch->m_viewSawEnd = true;
        view->touchesEnded(changed, event);
        break;
    case TouchPhase::Cancelled:
        // The end is marked even when the view never heard the begin, so the touch is not deferred
        // and the view hears nothing of it.
        touch->m_viewSawEnd = true;
        if (touch->m_viewSawBegin)
            view->touchesCancelled(changed, event);
        break;
    case TouchPhase::Stationary:
        break;
    }
}

void TouchDelivery::settleRecognizers(const TouchEvent&)
{
    std::vector<std::shared_ptr<GestureRecognizer>> involved = std::move(m_involved);
    m_involved.clear();
    for (const auto& recognizer : involved) {
        // Nothing waits for a gesture to decide later: still possible with every touch over is a failure.
        if (recognizer->state() == GestureRecognizerState::Possible && recognizer->m_touches.empty())
            recognizer->setState(GestureRecognizerState::Failed);
        if (isFinal(recognizer->state()))
            detachRecognizer(*recognizer);
    }
}

void TouchDelivery::flushDeferredViewDeliveries(const TouchEvent& event)
{
    TouchSet active = m_activeTouches;
    for (const auto& touch : active) {
        std::shared_ptr<View> view = touch->view();
        // Releases touches whose begin was held back by a recognizer that has just failed, been
        // prevented or been detached.
        if (!view || touch->m_viewSawBegin || touch->m_viewCancelled || isDelayedBy(*touch, &GestureRecognizer::delaysTouchesBegan))
            continue;
        touch->m_viewSawBegin = true;
        view->touchesBegan({ touch }, event);
    }
    TouchSet deferred = m_deferredTouches;
    for (const auto& touch : deferred) {
        std::shared_ptr<View> view = touch->view();
        if (view && !touch->m_viewCancelled) {
            if (isDelayedBy(*touch, &GestureRecognizer::delaysTouchesBegan) || isDelayedBy(*touch, &GestureRecognizer::delaysTouchesEnded))
                continue;
            if (!touch->m_viewSawBegin) {
                touch->m_viewSawBegin = true;
                view->touchesBegan({ touch }, event);
            }
            if (touch->m_phase == TouchPhase::Ended)
                view->touchesEnded({ touch }, event);
            else
                view->touchesCancelled({ touch }, event);
        }
        // A touch whose view is gone or whose delivery was cancelled is dropped without a word to
        // any view.
        touch->m_viewSawEnd = true;
        removeFrom(m_deferredTouches, touch.get());
    }
}

void TouchDelivery::detachRecognizer(GestureRecognizer& recognizer)
{
    for (const auto& touch : recognizer.m_touches)
        removeFrom(touch->m_recognizers, &recognizer);
    recognizer.m_touches.clear();
    // Ended touches still waiting for their view must not wait on it any more.
    if (std::shared_ptr<View> view = recognizer.view()) {
        // Deferred ended touches are no longer in the recognizer's list, so they are reached
        // through the view's window. Left in place, a reset recognizer back in Possible would keep
        // delaying them.
        if (std::shared_ptr<Window> window = view->window(); window && window->m_touchDelivery) {
            for (const auto& touch : window->m_touchDelivery->m_deferredTouches)
                removeFrom(touch->m_recognizers, &recognizer);
        }
    }
    // The reset() hook runs first; then the state is written directly rather than through
    // setState().
    recognizer.reset();
    recognizer.m_state = GestureRecognizerState::Possible;
}

} // namespace zephra
