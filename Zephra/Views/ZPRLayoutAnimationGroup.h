#pragma once

// The animations of the next layout change, as configureNextLayoutAnimation gives them: one each
// for views being created, updated and deleted, and the script callback to call once they end.
//
// Threading: built on the shadow queue, then used on the main queue only.

#include "Zephra/Views/ZPRLayoutAnimation.h"
#include "dynamic/dynamic.h"

#include <functional>
#include <memory>
#include <string>

namespace zephra {

class ZPRLayoutAnimationGroup {
public:
    using Callback = std::function<void(dynamic::Array arguments)>;

    // The group described by config ("duration", "create", "update", "delete"); null when config
    // is not a map.
    static std::shared_ptr<ZPRLayoutAnimationGroup> fromConfig(const dynamic& config, Callback callback);
    ZPRLayoutAnimationGroup(const dynamic& config, Callback callback);
    ZPRLayoutAnimationGroup(std::shared_ptr<ZPRLayoutAnimation> creating, std::shared_ptr<ZPRLayoutAnimation> updating,
        std::shared_ptr<ZPRLayoutAnimation> deleting, Callback callback);

    const std::shared_ptr<ZPRLayoutAnimation>& creatingLayoutAnimation() const { return m_creatingLayoutAnimation; }
    const std::shared_ptr<ZPRLayoutAnimation>& updatingLayoutAnimation() const { return m_updatingLayoutAnimation; }
    const std::shared_ptr<ZPRLayoutAnimation>& deletingLayoutAnimation() const { return m_deletingLayoutAnimation; }
    const Callback& callback() const { return m_callback; }

    // The callback is not compared.
    friend bool operator==(const ZPRLayoutAnimationGroup&, const ZPRLayoutAnimationGroup&);
    std::string description() const;

private:
    std::shared_ptr<ZPRLayoutAnimation> m_creatingLayoutAnimation;
    std::shared_ptr<ZPRLayoutAnimation> m_updatingLayoutAnimation;
    std::shared_ptr<ZPRLayoutAnimation> m_deletingLayoutAnimation;
    Callback m_callback;
};

} // namespace zephra
