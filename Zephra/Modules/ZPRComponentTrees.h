/*
 * Adapts ZPRChildManagement to the tree of ZPRShadowView objects and the tree of View objects by
 * passing each adaptor hook on to the existing subview accessors. It then names the two resulting
 * instantiations and their tag registries. Both adaptors invalidate a purged node only when it
 * also derives from ZPRInvalidating; any other node is just dropped from the registry by the
 * purge.
 */
#pragma once

// The two trees the UI manager keeps, as the child-management steps see them: shadow views on
// the shadow queue and native views on the main queue.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Modules/ZPRChildManagement.h"
#include "Zephra/Views/ZPRShadowView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace zephra {

// Shadow queue only.
struct ZPRShadowTreeOps {
    using Node = ZPRShadowView;
    // The children come back as a vector by value, so later inserts and removes do not disturb a
    // list that a plan or purge is walking.
    static std::vector<std::shared_ptr<ZPRShadowView>> children(const ZPRShadowView& node) { return node.zephraSubviews(); }
    static std::shared_ptr<ZPRShadowView> parent(const ZPRShadowView& node) { return node.zephraSuperview(); }
    static void insert(ZPRShadowView& container, const std::shared_ptr<ZPRShadowView>& child, size_t index)
    {
        container.insertZephraSubview(child, index);
    }
    static void remove(ZPRShadowView& container, const std::shared_ptr<ZPRShadowView>& child) { container.removeZephraSubview(child); }
    // Every shadow view carries a tag.
    static std::optional<int64_t> tag(const ZPRShadowView& node) { return node.zephraTag(); }
    static void invalidate(ZPRShadowView& node)
    {
        // dynamic_cast yields nullptr for a shadow view that is not ZPRInvalidating, and such a
        // view is left untouched.
        if (auto* invalidating = dynamic_cast<ZPRInvalidating*>(&node))
            invalidating->invalidate();
    }
};

// Main queue only.
struct ZPRViewTreeOps {
    using Node = View;
    static std::vector<std::shared_ptr<View>> children(const View& node) { return zephraSubviews(node); }
    static std::shared_ptr<View> parent(const View& node) { return zephraSuperview(node); }
    // Unlike the shadow adaptor's member calls, these hooks pass the view to free functions.
    static void insert(View& container, const std::shared_ptr<View>& child, size_t index) { insertZephraSubview(container, child, index); }
    static void remove(View& container, const std::shared_ptr<View>& child) { removeZephraSubview(container, child); }
    static std::optional<int64_t> tag(const View& node) { return zephraTag(node); }
    static void invalidate(View& node)
    {
        if (auto* invalidating = dynamic_cast<ZPRInvalidating*>(&node))
            invalidating->invalidate();
    }
};

using ZPRShadowTreeManagement = ZPRChildManagement<ZPRShadowTreeOps>;
using ZPRViewTreeManagement = ZPRChildManagement<ZPRViewTreeOps>;
using ZPRShadowViewRegistry = ZPRShadowTreeManagement::Registry;
using ZPRNativeViewRegistry = ZPRViewTreeManagement::Registry;

} // namespace zephra
