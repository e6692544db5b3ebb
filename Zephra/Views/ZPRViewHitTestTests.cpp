/*
 * Exercises hit testing on ZPRView: the four pointer-events modes and an unknown mode, edge insets
 * that grow or shrink the hit area, hidden, disabled and clipped children, z-index order, and tag
 * lookup at a point. Most cases build a fresh parent and child, so one case's settings never carry
 * into the next. Expected hits are compared by identity, and nullptr stands for no hit.
 */
#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Views/ZPRView.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// A 100 x 100 parent with one 20 x 20 child at (10, 10).
struct Tree {
    std::shared_ptr<ZPRView> parent = ZPRView::make({ 0, 0, 100, 100 });
    std::shared_ptr<ZPRView> child = ZPRView::make({ 10, 10, 20, 20 });
    Tree()
    {
        // The child goes in through the component protocol so that it exists as a component child
        // and as a platform subview.
        insertZephraSubview(*parent, child, 0);
        didUpdateZephraSubviews(*parent);
    }
};

TEST(ZPRViewHitTest, PointerEventsModes)
{
    enum class Hit { Parent, Child, Nothing };
    struct Case {
        const char* name;
        ZPRPointerEvents mode;
        CGPoint point;
        Hit expected;
    };
    // onChild is inside the child's 10..30 square, onParent is inside the parent only, and outside
    // misses both.
    const CGPoint onChild { 15, 15 }, onParent { 80, 80 }, outside { 150, 150 };
    const Case cases[] = {
        { "auto, child", ZPRPointerEvents::Auto, onChild, Hit::Child },
        { "auto, parent", ZPRPointerEvents::Auto, onParent, Hit::Parent },
        { "auto, outside", ZPRPointerEvents::Auto, outside, Hit::Nothing },
        { "none, child", ZPRPointerEvents::None, onChild, Hit::Nothing },
        { "none, parent", ZPRPointerEvents::None, onParent, Hit::Nothing },
        { "box-none, child", ZPRPointerEvents::BoxNone, onChild, Hit::Child },
        { "box-none, parent", ZPRPointerEvents::BoxNone, onParent, Hit::Nothing },
        { "box-only, child", ZPRPointerEvents::BoxOnly, onChild, Hit::Parent },
        { "box-only, parent", ZPRPointerEvents::BoxOnly, onParent, Hit::Parent },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Tree tree;
        tree.parent->setPointerEvents(test.mode);
        std::shared_ptr<View> expected = test.expected == Hit::Parent ? std::shared_ptr<View>(tree.parent)
            : test.expected == Hit::Child                          ? std::shared_ptr<View>(tree.child)
                                                                   : nullptr;
        EXPECT_EQ(tree.parent->hitTest(test.point, nullptr), expected);
        // Only None turns off user interaction; BoxNone and BoxOnly leave it on and filter the hit
        // instead.
        EXPECT_EQ(tree.parent->isUserInteractionEnabled(), test.mode != ZPRPointerEvents::None);
    }
}

TEST(ZPRViewHitTest, UnknownModeActsAsAutoAndIsReported)
{
    ZPRCapturedLog log;
    Tree tree;
    // 7 names no mode; the view treats it as Auto and logs the value along with its description.
    tree.parent->setPointerEvents(static_cast<ZPRPointerEvents>(7));
    EXPECT_EQ(tree.parent->hitTest({ 15, 15 }, nullptr), tree.child);
    EXPECT_EQ(tree.parent->hitTest({ 80, 80 }, nullptr), tree.parent);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Invalid pointer-events specified 7 on <ZPRView"));
}

TEST(ZPRViewHitTest, BoxNoneClearsModalFlag)
{
    auto view = ZPRView::make();
    view->setAccessibilityViewIsModal(true);
    view->setPointerEvents(ZPRPointerEvents::BoxOnly);
    EXPECT_TRUE(view->accessibilityViewIsModal());
    // BoxOnly left the modal flag alone; BoxNone clears it.
    view->setPointerEvents(ZPRPointerEvents::BoxNone);
    EXPECT_FALSE(view->accessibilityViewIsModal());
}

// Hit slop arrives as negative insets and enlarges the area; positive insets shrink it.
TEST(ZPRViewHitTest, HitTestEdgeInsets)
{
    struct Case {
        const char* name;
        UIEdgeInsets insets;
        CGPoint point;
        bool hits;
    };
    const Case cases[] = {
        { "no insets, 5 outside", {}, { -5, 10 }, false },
        { "slop 10, 5 outside", { -10, -10, -10, -10 }, { -5, 10 }, true },
        { "slop 10, 5 below", { -10, -10, -10, -10 }, { 10, 45 }, true },
        { "slop 10, 15 outside", { -10, -10, -10, -10 }, { -15, 10 }, false },
        { "slop on the left only, right side", { 0, -10, 0, 0 }, { 45, 10 }, false },
        { "inset 10, near the edge", { 10, 10, 10, 10 }, { 5, 20 }, false },
        { "inset 10, middle", { 10, 10, 10, 10 }, { 20, 20 }, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The root sits at -100 so that every test point, once converted, lands inside it and only
        // the view's own area decides the hit.
        auto root = ZPRView::make({ -100, -100, 300, 300 });
        auto view = ZPRView::make({ 100, 100, 40, 40 });
        root->addSubview(view);
        view->setHitTestEdgeInsets(test.insets);
        // Insets are top, left, bottom, right. Slop 10 widens the 40 x 40 view to -10..50, so -5
        // and 45 hit and -15 misses; inset 10 narrows it to 10..30.
        EXPECT_EQ(view->pointInside(test.point, nullptr), test.hits);
        // Through the parent, the enlarged area still leads to the view.
        CGPoint inRoot = view->convertPointToView(test.point, root.get());
        EXPECT_EQ(root->hitTest(inRoot, nullptr) == view, test.hits);
    }
}

TEST(ZPRViewHitTest, HiddenDisabledAndClipped)
{
    {
        Tree tree;
        tree.child->setHidden(true);
        EXPECT_EQ(tree.parent->hitTest({ 15, 15 }, nullptr), tree.parent);
    }
    {
        Tree tree;
        tree.child->setUserInteractionEnabled(false);
        EXPECT_EQ(tree.parent->hitTest({ 15, 15 }, nullptr), tree.parent);
    }
    {
        // A child sticking out of its parent is hit outside the parent unless the parent clips.
        Tree tree;
        // The child now spans x 90..120, past the parent's right edge at 100; point 110 is inside
        // the child only.
        zephraSetFrame(*tree.child, { 90, 10, 30, 20 });
        EXPECT_EQ(tree.parent->hitTest({ 110, 15 }, nullptr), tree.child);
        tree.parent->setClipsToBounds(true);
        EXPECT_EQ(tree.parent->hitTest({ 110, 15 }, nullptr), nullptr);
    }
}

TEST(ZPRViewHitTest, ZIndexDecidesTheFront)
{
    auto parent = ZPRView::make({ 0, 0, 100, 100 });
    auto first = ZPRView::make({ 0, 0, 50, 50 });
    auto second = ZPRView::make({ 0, 0, 50, 50 });
    insertZephraSubview(*parent, first, 0);
    insertZephraSubview(*parent, second, 1);
    didUpdateZephraSubviews(*parent);
    // Both children share the same frame; with equal z-index the later child is in front.
    EXPECT_EQ(parent->hitTest({ 5, 5 }, nullptr), second);
    setZephraZIndex(*first, 1);
    EXPECT_EQ(parent->hitTest({ 5, 5 }, nullptr), first);

    // A detached child keeps its place in the component children but cannot be hit.
    setZephraZIndex(*second, -1); // The z-index order stays in force while first is away.
    first->removeFromSuperview();
    EXPECT_EQ(parent->hitTest({ 5, 5 }, nullptr), second);
    // first returns at platform index 0, and its z-index of 1 still puts it ahead of second, now
    // back at 0.
    parent->insertSubview(first, 0);
    setZephraZIndex(*second, 0);

    setZephraTag(*parent, 12);
    setZephraTag(*first, 14);
    auto untagged = View::make({ 0, 0, 10, 10 });
    first->addSubview(untagged);
    // The point hits untagged inside first, so the walk up stops at first's tag 14.
    EXPECT_EQ(zephraTagAtPoint(*parent, { 5, 5 }), 14); // The nearest tagged ancestor of the hit.
    EXPECT_EQ(zephraTagAtPoint(*parent, { 80, 80 }), 12);
    // The point lies outside the parent, so nothing is hit and there is no tag.
    EXPECT_EQ(zephraTagAtPoint(*parent, { 180, 80 }), std::nullopt);
}

} // namespace
} // namespace zephra
