/*
 * setState records the new state and calls the action on Began, Changed, Ended and Cancelled.
 * Disabling the recognizer cancels a gesture in progress and detaches it from touch delivery.
 * locationInView averages the current touches.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/TouchDelivery.h"
#include "platform/ui/View.h"

namespace zephra {

GestureRecognizer::GestureRecognizer(Action action)
    : m_action(std::move(action))
{
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setState(GestureRecognizerState state)
{
    m_state = state;
    // Possible and Failed change the state without calling the action.
    switch (state) {
    case GestureRecognizerState::Began:
    case GestureRecognizerState::Changed:
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
        if (m_action)
            m_action(*this);
        break;
    case GestureRecognizerState::Possible:
    case GestureRecognizerState::Failed:
        break;
    }
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        return;
    // Cancelling first lets the action see Cancelled before the recognizer is detached.
    if (m_state == GestureRecognizerState::Began || m_state == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    // The recognizer is detached if it has left Possible, which includes the Cancelled just set,
    // or if it still holds touches.
    if (m_state != GestureRecognizerState::Possible || !m_touches.empty())
        TouchDelivery::detachRecognizer(*this);
}

CGPoint GestureRecognizer::locationInView(const View* view) const
{
    // With no touches, the result is a default CGPoint rather than a division by zero.
    if (m_touches.empty())
        return {};
    CGPoint sum;
    for (const auto& touch : m_touches) {
        CGPoint point = touch->locationInView(view);
        sum.x += point.x;
        sum.y += point.y;
    }
    double count = static_cast<double>(m_touches.size());
    return { sum.x / count, sum.y / count };
}

// Returns true for any other recognizer.
bool GestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer&) const
{
    return true;
}

bool GestureRecognizer::canBePreventedByGestureRecognizer(const GestureRecognizer&) const
{
    return true;
}

} // namespace zephra
