/*
 * Builds the three layout animations of one configured layout change from a config map, giving
 * each the group's duration as its fallback, and keeps the script callback alongside them.
 * Equality compares only the three animations, and the description nests theirs.
 */
#include "Zephra/Views/ZPRLayoutAnimationGroup.h"

namespace zephra {

std::shared_ptr<ZPRLayoutAnimationGroup> ZPRLayoutAnimationGroup::fromConfig(const dynamic& config, Callback callback)
{
    if (!config.isObject())
        return nullptr;
    return std::make_shared<ZPRLayoutAnimationGroup>(config, std::move(callback));
}

ZPRLayoutAnimationGroup::ZPRLayoutAnimationGroup(const dynamic& config, Callback callback)
    : m_callback(std::move(callback))
{
    auto field = [&](const char* key) {
        const dynamic* value = config.isObject() ? config.get_ptr(key) : nullptr;
        return value ? *value : dynamic();
    };
    // The duration is read once, so a group duration that looks like seconds logs a single error.
    // Example: 4 converts to 0.004 and is corrected to 4, so a "create" without its own duration
    // gets 4.
    double duration = ZPRLayoutAnimationTimeInterval(field("duration"));
    // A missing key yields a null dynamic, for which fromConfig returns null, so that phase has no
    // animation.
    m_creatingLayoutAnimation = ZPRLayoutAnimation::fromConfig(duration, field("create"));
    m_updatingLayoutAnimation = ZPRLayoutAnimation::fromConfig(duration, field("update"));
    m_deletingLayoutAnimation = ZPRLayoutAnimation::fromConfig(duration, field("delete"));
}

ZPRLayoutAnimationGroup::ZPRLayoutAnimationGroup(std::shared_ptr<ZPRLayoutAnimation> creating, std::shared_ptr<ZPRLayoutAnimation> updating,
    std::shared_ptr<ZPRLayoutAnimation> deleting, Callback callback)
    : m_creatingLayoutAnimation(std::move(creating))
    , m_updatingLayoutAnimation(std::move(updating))
    , m_deletingLayoutAnimation(std::move(deleting))
    , m_callback(std::move(callback))
{
}

bool operator==(const ZPRLayoutAnimationGroup& a, const ZPRLayoutAnimationGroup& b)
{
    // The callback is left out, so groups built from the same config with different callbacks are
    // equal.
    return ZPRLayoutAnimationsEqual(a.m_creatingLayoutAnimation, b.m_creatingLayoutAnimation)
        && ZPRLayoutAnimationsEqual(a.m_updatingLayoutAnimation, b.m_updatingLayoutAnimation)
        && ZPRLayoutAnimationsEqual(a.m_deletingLayoutAnimation, b.m_deletingLayoutAnimation);
}

std::string ZPRLayoutAnimationGroup::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // Absent animations print as "(null)"; present ones contribute their own full description,
    // nested inside this one.
    auto describe = [](const std::shared_ptr<ZPRLayoutAnimation>& animation) { return animation ? animation->description() : std::string("(null)"); };
    return std::string("<ZPRLayoutAnimationGroup: ") + address + "; creatingLayoutAnimation: " + describe(m_creatingLayoutAnimation)
        + "; updatingLayoutAnimation: " + describe(m_updatingLayoutAnimation) + "; deletingLayoutAnimation: " + describe(m_deletingLayoutAnimation)
        + ">";
}

} // namespace zephra
