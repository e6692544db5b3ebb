#pragma once

// One layout animation (for views being created, updated or deleted): its timing, the property it
// acts on and its curve, read from the script's configuration; and how it runs the native view
// changes as a platform view animation.
//
// Threading: built on the shadow queue, then used on the main queue only. The keyboard curve is
// written and read on the main queue.

#include "dynamic/dynamic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

class ViewAnimator;

// Numbers as the script's animation type names convert to ("spring" is 0).
enum class ZPRAnimationType : int64_t {
    Spring = 0,
    Linear = 1,
    EaseIn = 2,
    EaseOut = 3,
    EaseInEaseOut = 4,
    Keyboard = 5,
};

// The posted name and user-info keys of the keyboard's frame change.
inline constexpr const char* kZPRKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kZPRKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// Reads a time interval of the script (milliseconds) as seconds; a result above 0 and below 0.01
// looks like seconds given by mistake: it logs the error and is multiplied by 1000.
double ZPRLayoutAnimationTimeInterval(const dynamic& milliseconds);

class ZPRLayoutAnimation {
public:
    // The animation described by config, taking groupDuration when it gives none; null when
    // config is not a map.
    static std::shared_ptr<ZPRLayoutAnimation> fromConfig(double groupDuration, const dynamic& config);
    ZPRLayoutAnimation(double groupDuration, const dynamic& config);

    // Starts observing the keyboard's frame changes on the default notification centre, once per
    // process; the UI manager's setup calls it.
    static void initializeStatics();

    // Runs `animations` (which change native views) as one view animation with this timing and
    // curve, starting from what is on screen; completion gets whether it finished.
    void performAnimations(std::function<void()> animations, std::function<void(bool finished)> completion) const;
    // The same on a given animator (the main thread's by default).
    void performAnimations(std::function<void()> animations, std::function<void(bool finished)> completion, ViewAnimator& animator) const;

    double duration() const { return m_duration; }
    double delay() const { return m_delay; }
    const std::optional<std::string>& property() const { return m_property; }
    double springDamping() const { return m_springDamping; }
    double initialVelocity() const { return m_initialVelocity; }
    ZPRAnimationType animationType() const { return m_animationType; }

    friend bool operator==(const ZPRLayoutAnimation&, const ZPRLayoutAnimation&);
    // "<ZPRLayoutAnimation: 0x...; duration: ...; delay: ...; property: ...; springDamping: ...;
    // initialVelocity: ...; animationType: ...;>"
    std::string description() const;

private:
    double m_duration = 0;
    double m_delay = 0;
    std::optional<std::string> m_property;
    double m_springDamping = 0;
    double m_initialVelocity = 0;
    ZPRAnimationType m_animationType = ZPRAnimationType::EaseInEaseOut;
};

// Equal when both are absent or both present and equal.
bool ZPRLayoutAnimationsEqual(const std::shared_ptr<ZPRLayoutAnimation>& a, const std::shared_ptr<ZPRLayoutAnimation>& b);

} // namespace zephra
