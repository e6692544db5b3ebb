#pragma once

// Helpers of the shadow tree's tests: preferences in a scratch folder, and small trees.

#include "Zephra/Views/ZPRI18nUtil.h"
#include "Zephra/Views/ZPRRootShadowView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephra::testing_support {

inline std::string& scratchPreferencesFolder()
{
    static std::string folder;
    return folder;
}

// Points the application's preferences (and so the shared right-to-left settings) at a scratch
// folder of this process, before anything reads them; the folder goes when the process ends.
inline void useScratchPreferences()
{
    static const bool made = [] {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "zephra-shadow-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "no scratch folder for the preferences";
            return false;
        }
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        scratchPreferencesFolder() = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchPreferencesFolder(), ignored);
        });
        return true;
    }();
    (void)made;
}

// Restores the left/right swap to its default when a test ends.
class ShadowTreeTest : public testing::Test {
protected:
    ShadowTreeTest() { useScratchPreferences(); }
    ~ShadowTreeTest() override { ZPRI18nUtil::sharedInstance().swapLeftAndRightInRTL(true); }

    static std::shared_ptr<ZPRRootShadowView> makeRoot(CGSize available, YGDirection direction = YGDirection::LTR)
    {
        auto root = std::make_shared<ZPRRootShadowView>();
        root->setZephraTag(1);
        root->setRootTag(1);
        root->setAvailableSize(available);
        root->setBaseDirection(direction);
        return root;
    }

    static std::shared_ptr<ZPRShadowView> addChild(ZPRShadowView& parent, int64_t tag, const std::function<void(ZPRShadowView&)>& style = {})
    {
        auto child = std::make_shared<ZPRShadowView>();
        child->setZephraTag(tag);
        child->setViewName("View");
        if (style)
            style(*child);
        child->didSetProps({});
        parent.insertZephraSubview(child, parent.zephraSubviews().size());
        return child;
    }

    // Lays the root out and answers the tags of the views whose metrics changed, in order.
    static std::vector<int64_t> layout(ZPRRootShadowView& root)
    {
        ZPRWeakShadowViewSet affected;
        root.layoutWithAffectedShadowViews(affected);
        std::vector<int64_t> tags;
        for (const auto& view : affected.allObjects())
            tags.push_back(view->zephraTag());
        return tags;
    }
};

} // namespace zephra::testing_support
