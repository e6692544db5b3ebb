/*
 * Turns a script's layout animation config into timing, property and curve values, then runs
 * native view changes as one platform view animation with them. The constructor reads each field
 * from the config map, converting milliseconds to seconds. It takes the group's duration when its
 * own is zero or missing. performAnimations maps the animation type onto animator options. The
 * keyboard type uses the curve of the keyboard's latest frame change, which initializeStatics
 * starts recording from the default notification centre.
 */
#include "Zephra/Views/ZPRLayoutAnimation.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewAnimation.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace zephra {
namespace {

// The curve of the keyboard's last frame change; main queue only.
ViewAnimationCurve s_keyboardCurve = ViewAnimationCurve::EaseInOut;

std::string formatDescription(const char* format, auto... args)
{
    // The first call, with no buffer, only measures the formatted length. The second writes into a
    // string of that size; size() + 1 leaves room for the terminating zero that snprintf writes. A
    // negative length gives an empty string.
    int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

} // namespace

double ZPRLayoutAnimationTimeInterval(const dynamic& milliseconds)
{
    double seconds = ZPRConvert::NSTimeInterval(milliseconds);
    // Example: 5 converts to 0.005 seconds, which is inside the range, so it is logged and becomes
    // 5 seconds. 10 converts to exactly 0.01 and is kept, and 0 stays zero.
    if (seconds > 0 && seconds < 0.01) {
        ZPRLogError("ZPRLayoutAnimationGroup expects timings to be in ms, not seconds.");
        seconds *= 1000;
    }
    return seconds;
}

std::shared_ptr<ZPRLayoutAnimation> ZPRLayoutAnimation::fromConfig(double groupDuration, const dynamic& config)
{
    if (!config.isObject())
        return nullptr;
    return std::make_shared<ZPRLayoutAnimation>(groupDuration, config);
}

ZPRLayoutAnimation::ZPRLayoutAnimation(double groupDuration, const dynamic& config)
{
    // A missing key, or a config that is not a map, gives a null dynamic; the tests show such
    // fields reading as zero, no property and EaseInEaseOut.
    auto field = [&](const char* key) {
        const dynamic* value = config.isObject() ? config.get_ptr(key) : nullptr;
        return value ? *value : dynamic();
    };
    m_property = ZPRConvert::NSString(field("property"));
    m_duration = ZPRLayoutAnimationTimeInterval(field("duration"));
    // Zero, whether given or missing, means the group's duration; the check runs after the seconds
    // correction, which never multiplies a zero.
    if (m_duration == 0)
        m_duration = groupDuration;
    m_delay = ZPRLayoutAnimationTimeInterval(field("delay"));
    m_animationType = static_cast<ZPRAnimationType>(ZPRConvert::ZPRAnimationType(field("type")));
    // Damping and velocity are read only for springs, so other types keep zero even when the
    // config gives them.
    if (m_animationType == ZPRAnimationType::Spring) {
        m_springDamping = ZPRConvert::CGFloat(field("springDamping"));
        m_initialVelocity = ZPRConvert::CGFloat(field("initialVelocity"));
    }
}

void ZPRLayoutAnimation::initializeStatics()
{
    static std::once_flag once;
    // call_once makes repeated calls add no second observer, and the static token keeps the
    // observation alive for the rest of the process.
    std::call_once(once, [] {
        static ObserverToken token = NotificationCenter::defaultCenter().addObserver(kZPRKeyboardWillChangeFrameNotification, nullptr,
            [](const Notification& notification) {
                // A notification without an integer curve leaves the last recorded curve in place.
                if (const auto* curve = notification.userInfoValue<int64_t>(kZPRKeyboardAnimationCurveUserInfoKey))
                    s_keyboardCurve = static_cast<ViewAnimationCurve>(*curve);
            });
    });
}

void ZPRLayoutAnimation::performAnimations(std::function<void()> animations, std::function<void(bool finished)> completion) const
{
    performAnimations(std::move(animations), std::move(completion), ViewAnimator::main());
}

void ZPRLayoutAnimation::performAnimations(
    std::function<void()> animations, std::function<void(bool finished)> completion, ViewAnimator& animator) const
{
    ViewAnimationOptions options;
    options.duration = m_duration;
    options.delay = m_delay;
    // Starting from the current state lets an animation begun mid-way move on from what is shown
    // instead of jumping from the old model value.
    options.beginFromCurrentState = true;
    switch (m_animationType) {
    // Springs set no curve; their motion comes from the damping and the initial velocity.
    case ZPRAnimationType::Spring:
        options.spring = true;
        options.springDamping = m_springDamping;
        options.initialSpringVelocity = m_initialVelocity;
        break;
    case ZPRAnimationType::Linear:
        options.curve = ViewAnimationCurve::Linear;
        break;
    case ZPRAnimationType::EaseIn:
        options.curve = ViewAnimationCurve::EaseIn;
        break;
    case ZPRAnimationType::EaseOut:
        options.curve = ViewAnimationCurve::EaseOut;
        break;
    case ZPRAnimationType::EaseInEaseOut:
        options.curve = ViewAnimationCurve::EaseInOut;
        break;
    case ZPRAnimationType::Keyboard:
        // The curve is read when the animation runs, not when it was built, so a keyboard
        // animation created earlier follows later frame changes.
        options.curve = s_keyboardCurve;
        break;
    default:
        // Any other type value is logged and still animated, with ease-in-out.
        ZPRLogError("Unsupported animation type %lld", static_cast<long long>(m_animationType));
        options.curve = ViewAnimationCurve::EaseInOut;
        break;
    }
    animator.animate(options, animations, std::move(completion));
}

bool operator==(const ZPRLayoutAnimation& a, const ZPRLayoutAnimation& b)
{
    // Every field counts, including the property and spring values, so two animations differing
    // only in delay or initial velocity are unequal.
    return a.m_duration == b.m_duration && a.m_delay == b.m_delay && a.m_property == b.m_property && a.m_springDamping == b.m_springDamping
        && a.m_initialVelocity == b.m_initialVelocity && a.m_animationType == b.m_animationType;
}

bool ZPRLayoutAnimationsEqual(const std::shared_ptr<ZPRLayoutAnimation>& a, const std::shared_ptr<ZPRLayoutAnimation>& b)
{
    // A null pointer equals only another null pointer.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

std::string ZPRLayoutAnimation::description() const
{
    // The address prints via %p, a missing property prints as "(null)", and the type prints as its
    // number, for example 1 for Linear.
    return formatDescription("<ZPRLayoutAnimation: %p; duration: %f; delay: %f; property: %s; springDamping: %f; initialVelocity: %f; "
                             "animationType: %li;>",
        static_cast<const void*>(this), m_duration, m_delay, m_property ? m_property->c_str() : "(null)", m_springDamping, m_initialVelocity,
        static_cast<long>(m_animationType));
}

} // namespace zephra
