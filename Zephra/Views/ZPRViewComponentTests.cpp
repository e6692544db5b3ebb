/*
 * Exercises the free functions of the component protocol on plain Views and ZPRViews: frame
 * setting and its NaN refusal, the split between component children and platform subviews,
 * z-index, display, layout direction, pending focus, controller lookup, insets, recursive
 * descriptions and clipped subviews. Each test builds its own tree. Most tests stage children with
 * insertZephraSubview and attach them only through didUpdateZephraSubviews, the way a mounting
 * batch runs. Errors are checked through a ZPRCapturedLog made before the call that logs.
 */
#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Views/ZPRView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <limits>

namespace zephra {
namespace {

using Views = std::vector<std::shared_ptr<View>>;

TEST(ZPRViewComponent, SetFrameRefusesNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CGRect frame;
    };
    // One NaN per field is enough to refuse the whole frame, so each field is tried on its own.
    const Case cases[] = {
        { "x", { nan, 0, 10, 10 } },
        { "y", { 0, nan, 10, 10 } },
        { "width", { 0, 0, nan, 10 } },
        { "height", { 0, 0, 10, nan } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Runs each case on a plain View and on a ZPRView, so both the default path and the
        // ZPRView class are held to the same refusal.
        for (std::shared_ptr<View> view : { View::make({ 1, 2, 3, 4 }), std::shared_ptr<View>(ZPRView::make({ 1, 2, 3, 4 })) }) {
            SCOPED_TRACE(view->className());
            setZephraTag(*view, 7);
            ZPRCapturedLog log;
            zephraSetFrame(*view, test.frame);
            EXPECT_EQ(view->frame(), (CGRect { 1, 2, 3, 4 }));
            // The message puts the tag in parentheses right before the view description, which
            // opens with "<" and the class name.
            EXPECT_TRUE(log.contains(ZPRLogLevelError, "Invalid layout for (7)<" + view->className()));
            EXPECT_TRUE(log.contains(ZPRLogLevelError, ". position: {"));
        }
    }

    // A good frame moves the center and resets the bounds origin.
    auto view = View::make();
    view->setBounds({ 5, 5, 1, 1 });
    zephraSetFrame(*view, { 10, 20, 30, 40 });
    // Frame {10, 20, 30, 40} puts the center at (10 + 30 / 2, 20 + 40 / 2) = (25, 40), and the
    // stale (5, 5) bounds origin is dropped.
    EXPECT_EQ(view->center(), (CGPoint { 25, 40 }));
    EXPECT_EQ(view->bounds(), (CGRect { 0, 0, 30, 40 }));
}

TEST(ZPRViewComponent, ChildrenAndPlatformOrder)
{
    auto parent = View::make();
    std::shared_ptr<View> a = ZPRView::make(), b = ZPRView::make(), c = View::make();
    insertZephraSubview(*parent, a, 0);
    // With one child, index 5 is clamped to 1, giving [a, c]; inserting b at 1 then yields [a, b,
    // c].
    insertZephraSubview(*parent, c, 5); // Past the end: appended.
    insertZephraSubview(*parent, b, 1);
    EXPECT_EQ(zephraSubviews(*parent), (Views { a, b, c }));
    EXPECT_TRUE(parent->subviews().empty()); // Nothing attached until the batch ends.

    didUpdateZephraSubviews(*parent);
    EXPECT_EQ(parent->subviews(), (Views { a, b, c }));

    // A reorder of the component children reorders the platform subviews after the batch.
    removeZephraSubview(*parent, a);
    // Removal detaches at once, unlike insertion, which waits for didUpdateZephraSubviews.
    EXPECT_EQ(a->superview(), nullptr);
    // After the removal the children are [b, c], so index 2 appends.
    insertZephraSubview(*parent, a, 2);
    didUpdateZephraSubviews(*parent);
    EXPECT_EQ(parent->subviews(), (Views { b, c, a }));
    EXPECT_EQ(zephraSuperview(*a), parent);
}

TEST(ZPRViewComponent, ZIndexDisplayAndDirection)
{
    auto parent = View::make();
    auto a = View::make(), b = View::make(), c = View::make();
    for (const std::shared_ptr<View>& child : Views { a, b, c })
        insertZephraSubview(*parent, child, zephraSubviews(*parent).size());
    didUpdateZephraSubviews(*parent);
    // With every z-index at zero the answer is the platform subviews as they stand.
    EXPECT_EQ(zephraZIndexSortedSubviews(*parent), (Views { a, b, c }));
    setZephraZIndex(*a, 2);
    setZephraZIndex(*c, -1);
    EXPECT_EQ(zephraZIndex(*a), 2);
    // Ascending z-index: c (-1), b (0), a (2).
    EXPECT_EQ(zephraZIndexSortedSubviews(*parent), (Views { c, b, a }));
    setZephraZIndex(*b, 2); // Equal values keep their order.
    // a and b both hold 2; a stays ahead because it comes first in the component children.
    EXPECT_EQ(zephraZIndexSortedSubviews(*parent), (Views { c, a, b }));

    setZephraDisplay(*a, YGDisplay::None);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(zephraDisplay(*a), YGDisplay::None);
    setZephraDisplay(*a, YGDisplay::Flex);
    EXPECT_FALSE(a->isHidden());

    setZephraLayoutDirection(*b, UserInterfaceLayoutDirection::RightToLeft);
    // A direction is applied as a forced semantic content attribute, which zephraLayoutDirection
    // reads back.
    EXPECT_EQ(b->semanticContentAttribute(), SemanticContentAttribute::ForceRightToLeft);
    EXPECT_EQ(zephraLayoutDirection(*b), UserInterfaceLayoutDirection::RightToLeft);
    setZephraLayoutDirection(*b, UserInterfaceLayoutDirection::LeftToRight);
    EXPECT_EQ(b->semanticContentAttribute(), SemanticContentAttribute::ForceLeftToRight);
}

// A view that accepts first responder, so a focus request can succeed once the view is in a
// window.
class FocusableView : public ZPRView {
public:
    using ZPRView::ZPRView;
    bool canBecomeFirstResponder() const override { return true; }
};

TEST(ZPRViewComponent, FocusWaitsForAWindow)
{
    auto field = std::make_shared<FocusableView>();
    // With no window the request is refused, so it is kept as pending instead of lost.
    zephraFocus(*field);
    EXPECT_TRUE(zephraIsFocusNeeded(*field));
    EXPECT_FALSE(field->isFirstResponder());

    auto window = std::make_shared<Window>(CGRect { 0, 0, 100, 100 });
    window->addSubview(field);
    // Now in a window, the pending request is retried, succeeds and clears the flag.
    zephraFocusIfNeeded(*field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(zephraIsFocusNeeded(*field));

    zephraBlur(*field);
    EXPECT_FALSE(field->isFirstResponder());
    zephraFocusIfNeeded(*field); // Nothing pending: stays blurred.
    EXPECT_FALSE(field->isFirstResponder());
}

TEST(ZPRViewComponent, ControllersAndInsets)
{
    auto window = std::make_shared<Window>(CGRect { 0, 0, 100, 100 });
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto middle = View::make();
    auto leaf = View::make();
    root->view()->addSubview(middle);
    middle->addSubview(leaf);
    // leaf has no controller of its own; the responder chain walks past middle to the window's
    // root controller.
    EXPECT_EQ(zephraViewController(*leaf), root);

    auto modal = std::make_shared<ViewController>();
    zephraAddControllerToClosestParent(*leaf, modal);
    EXPECT_EQ(modal->parentViewController(), root);
    auto adopted = std::make_shared<ViewController>();
    adopted->addChildViewController(std::make_shared<ViewController>());
    auto other = std::make_shared<ViewController>();
    other->addChildViewController(adopted);
    // adopted already has a parent, so it is not moved under root.
    zephraAddControllerToClosestParent(*leaf, adopted); // Has a parent already: left alone.
    EXPECT_EQ(adopted->parentViewController(), other);

    leaf->setFrame({ 0, 0, 50, 40 });
    leaf->layer().setBorderWidth(3);
    EXPECT_EQ(zephraCompoundInsets(*leaf), (UIEdgeInsets { 3, 3, 3, 3 }));
    // Border 3 plus zero padding on each side insets the 50 x 40 bounds to x 3..47 and y 3..37, so
    // 44 x 34.
    EXPECT_EQ(zephraContentFrame(*leaf), (CGRect { 3, 3, 44, 34 }));
}

TEST(ZPRViewComponent, RecursiveDescription)
{
    auto parent = ZPRView::make({ 0, 0, 10, 10 });
    auto child = View::make({ 1, 1, 2, 2 });
    auto grandchild = ZPRView::make();
    setZephraTag(*parent, 3);
    parent->addSubview(child);
    child->addSubview(grandchild);
    std::string text = zephraRecursiveDescription(*parent);
    // The walk follows the platform subviews, so the plain View child appears and the grandchild
    // gets two prefixes.
    std::string expected = parent->description() + "\n   | " + child->description() + "\n   |    | " + grandchild->description() + "\n";
    EXPECT_EQ(text, expected);
    EXPECT_NE(parent->description().find("<ZPRView: 0x"), std::string::npos);
    EXPECT_NE(parent->description().find("; zephraTag: 3; frame = (0 0; 10 10)"), std::string::npos);
    EXPECT_NE(grandchild->description().find("; zephraTag: (null);"), std::string::npos);
}

// A list whose parent clips: children outside the clip rectangle leave the platform tree and come
// back, in order, when scrolling brings them back.
TEST(ZPRViewComponent, ClippedSubviewsDetachAndReattach)
{
    auto window = std::make_shared<Window>(CGRect { 0, 0, 100, 100 });
    auto clip = ZPRView::make({ 0, 0, 100, 100 });
    clip->setClipsToBounds(true);
    window->addSubview(clip);
    auto list = ZPRView::make({ 0, 0, 100, 500 });
    insertZephraSubview(*clip, list, 0);
    didUpdateZephraSubviews(*clip);
    // Removal is on before the rows arrive, so the first batch attaches only the rows within the
    // clip.
    list->setRemoveClippedSubviews(true);
    Views rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(ZPRView::make({ 0, 100.0 * i, 100, 100 }));
        insertZephraSubview(*list, rows.back(), i);
    }
    // Row 1 holds a nested row, partly visible when row 1 is.
    auto nested = ZPRView::make({ 0, 50, 100, 100 });
    insertZephraSubview(*rows[1], nested, 0);
    // The nested row's own batch runs before the list's, so row 1 already holds it whenever row 1
    // is attached.
    didUpdateZephraSubviews(*rows[1]);

    didUpdateZephraSubviews(*list);
    // The clip shows y 0..100 of the list; row 1 starts at 100 and only touches that edge, so it
    // stays out.
    EXPECT_EQ(list->subviews(), (Views { rows[0] }));
    EXPECT_EQ(zephraSubviews(*list).size(), 5u); // Detached rows stay children.

    struct Step {
        const char* name;
        double scroll;
        Views attached;
    };
    // Each scroll is the clip's bounds origin y, so the list shows scroll..scroll + 100; at 400
    // row 3 ends at 400 and only touches, leaving row 4.
    const Step steps[] = {
        { "rows 1 and 2 in view", 150, { rows[1], rows[2] } },
        { "row 4 only", 400, { rows[4] } },
        { "back to the top, in order", 50, { rows[0], rows[1] } },
        { "between rows 2 and 3", 250, { rows[2], rows[3] } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clip->setBounds({ 0, step.scroll, 100, 100 });
        list->updateClippedSubviews();
        EXPECT_EQ(list->subviews(), step.attached);
    }

    // Turning removal off brings every row back.
    list->setRemoveClippedSubviews(false);
    // Rows come back in component order, and row 1 still holds nested.
    EXPECT_EQ(list->subviews(), (Views { rows[0], rows[1], rows[2], rows[3], rows[4] }));
    EXPECT_EQ(rows[1]->subviews(), (Views { nested }));
}

TEST(ZPRViewComponent, FindClipView)
{
    auto window = std::make_shared<Window>(CGRect { 0, 0, 300, 300 });
    auto outer = View::make({ 0, 0, 200, 200 });
    auto inner = View::make({ 50, 50, 50, 50 });
    auto leaf = View::make({ 0, 0, 400, 400 });
    window->addSubview(outer);
    outer->addSubview(inner);
    inner->addSubview(leaf);

    // No clipping ancestor: the window.
    ZPRClipView none = zephraFindClipView(*leaf);
    EXPECT_EQ(none.view, window);

    outer->setClipsToBounds(true);
    ZPRClipView one = zephraFindClipView(*leaf);
    EXPECT_EQ(one.view, outer);
    // leaf's 400 x 400 frame moved by inner's origin (50, 50) into outer's coordinates, not yet
    // cut.
    EXPECT_EQ(one.clipRect, (CGRect { 50, 50, 400, 400 }));

    // A further clipping ancestor takes over only when it cuts into the rectangle found so far.
    inner->setClipsToBounds(true);
    ZPRClipView cut = zephraFindClipView(*leaf);
    EXPECT_EQ(cut.view, outer);
    // The same rectangle cut at outer's 200 edge: 200 - 50 = 150 on each axis.
    EXPECT_EQ(cut.clipRect, (CGRect { 50, 50, 150, 150 }));
    leaf->setFrame({ 10, 10, 20, 20 });
    ZPRClipView held = zephraFindClipView(*leaf);
    EXPECT_EQ(held.view, inner);
    // The 20 x 20 leaf lies inside inner's 50 x 50 bounds, and the rectangle is given in inner's
    // coordinates.
    EXPECT_EQ(held.clipRect, (CGRect { 10, 10, 20, 20 }));
}

} // namespace
} // namespace zephra
