/*
 * Exercises View geometry, point and rect conversion, subview order and cycle refusal, hit
 * testing, damage and redraw bookkeeping, and the responder chain through a window and
 * controllers. It also covers animated view properties driven by a ViewAnimator on a manual clock,
 * and the controller tree's cycle checks. Where several inputs share one expectation, the cases
 * sit in a table checked under SCOPED_TRACE.
 */
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zephra {
namespace {

// Allows 1e-9 of error, since conversions through rotations and scales are not exact in floating
// point.
void expectNear(CGPoint actual, CGPoint expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(View, FrameFollowsCenterBoundsAndTransform)
{
    // Frame {10, 20, 100, 50} gives center (10 + 50, 20 + 25) = (60, 45), and bounds at origin 0
    // with the same size.
    auto view = View::make({ 10, 20, 100, 50 });
    EXPECT_EQ(view->center(), (CGPoint { 60, 45 }));
    EXPECT_EQ(view->bounds(), (CGRect { 0, 0, 100, 50 }));

    // Scaling by 2 about the center (60, 45) doubles the size to 200 by 100 and moves the origin
    // to 60 - 100 = -40 and 45 - 50 = -5.
    view->setTransform(CATransform3D::scale(2, 2, 1));
    EXPECT_EQ(view->frame(), (CGRect { -40, -5, 200, 100 }));

    // A quarter turn swaps the frame's width and height about the same center.
    view->setTransform(CATransform3D::rotation(std::numbers::pi / 2, 0, 0, 1));
    CGRect frame = view->frame();
    EXPECT_NEAR(frame.width, 50, 1e-9);
    EXPECT_NEAR(frame.height, 100, 1e-9);
    EXPECT_NEAR(frame.x + frame.width / 2, 60, 1e-9);
}

// Points travel between any two views of a tree through each view's center, bounds origin and the
// affine part of its transform.
TEST(View, ConvertsPointsBetweenViews)
{
    // a sits at (100, 100) in root and b at (10, 20) in a, while c is on a separate branch at
    // (300, 0).
    auto root = View::make({ 0, 0, 400, 400 });
    auto a = View::make({ 100, 100, 100, 100 });
    auto b = View::make({ 10, 20, 40, 40 });
    auto c = View::make({ 300, 0, 50, 50 });
    root->addSubview(a);
    a->addSubview(b);
    root->addSubview(c);

    struct Case {
        const char* name;
        CATransform3D aTransform;
        CGRect aBounds;
        CGPoint inB;
        CGPoint inRoot;
    };
    // In the plain case, b's (5, 5) is (15, 25) in a and (115, 125) in root. A bounds origin of
    // (30, -10) shifts a's content, so b's origin lands at (100 + 10 - 30, 100 + 20 + 10) = (80,
    // 130). The translation adds (7, -3) to (110, 120). The quarter turn takes b's origin, (-40,
    // -30) from a's center, to (30, -40), which is (180, 110).
    const Case cases[] = {
        { "plain", {}, { 0, 0, 100, 100 }, { 5, 5 }, { 115, 125 } },
        { "boundsOrigin", {}, { 30, -10, 100, 100 }, { 0, 0 }, { 80, 130 } },
        // Scaling by 2 about a's center (150, 150): b's origin (10, 20) lands at 150 + 2 * (10 - 50).
        { "scaled", CATransform3D::scale(2, 2, 1), { 0, 0, 100, 100 }, { 0, 0 }, { 70, 90 } },
        { "translated", CATransform3D::translation(7, -3, 0), { 0, 0, 100, 100 }, { 0, 0 }, { 117, 117 } },
        // A quarter turn clockwise on screen maps (x, y) about the center to (-y, x).
        { "rotated", CATransform3D::rotation(std::numbers::pi / 2, 0, 0, 1), { 0, 0, 100, 100 }, { 0, 0 }, { 180, 110 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Transform and bounds are set for every case, so no case builds on the one before.
        a->setTransform(test.aTransform);
        a->setBounds(test.aBounds);
        // A null target gives the same point as the root here.
        expectNear(b->convertPointToView(test.inB, root.get()), test.inRoot);
        expectNear(b->convertPointToView(test.inB, nullptr), test.inRoot);
        // Each conversion is also checked in reverse, which exercises the inverse of a's
        // transform.
        expectNear(root->convertPointToView(test.inRoot, b.get()), test.inB);
        expectNear(b->convertPointFromView(test.inRoot, root.get()), test.inB);
        // Across branches: c sits at (300, 0) in the root.
        CGPoint inC = b->convertPointToView(test.inB, c.get());
        expectNear(inC, { test.inRoot.x - 300, test.inRoot.y });
        expectNear(c->convertPointToView(inC, b.get()), test.inB);
    }

    // A transform that flattens the view has no inverse: nothing converts into it.
    a->setTransform(CATransform3D::scale(0, 1, 1));
    CGPoint lost = root->convertPointToView({ 1, 1 }, b.get());
    EXPECT_TRUE(std::isnan(lost.x));
}

TEST(View, ConvertsRectsAsBoundingBoxes)
{
    auto root = View::make({ 0, 0, 400, 400 });
    auto a = View::make({ 100, 100, 100, 100 });
    root->addSubview(a);
    // An eighth turn about a's center (150, 150) makes its 100 by 100 square a diamond. Its
    // bounding box reaches 50 * sqrt(2), about 70.7, on each side of the center.
    a->setTransform(CATransform3D::rotation(std::numbers::pi / 4, 0, 0, 1));
    CGRect box = a->convertRectToView({ 0, 0, 100, 100 }, root.get());
    double half = 50 * std::sqrt(2.0);
    EXPECT_NEAR(box.x, 150 - half, 1e-9);
    EXPECT_NEAR(box.width, 2 * half, 1e-9);
    // A zero-size rect at root's (150, 150) is a's center, which is (50, 50) in a's own space
    // whatever the rotation.
    CGRect back = root->convertRectToView({ 150, 150, 0, 0 }, a.get());
    EXPECT_NEAR(back.x, 50, 1e-9);
    EXPECT_NEAR(back.y, 50, 1e-9);
}

TEST(View, SubviewOrder)
{
    auto parent = View::make();
    auto a = View::make(), b = View::make(), c = View::make();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->addSubview(c);
    using List = std::vector<std::shared_ptr<View>>;
    // Subviews are listed back to front, in the order they were added.
    EXPECT_EQ(parent->subviews(), (List { a, b, c }));

    parent->addSubview(a); // Attached already: moves to the top.
    EXPECT_EQ(parent->subviews(), (List { b, c, a }));
    parent->insertSubview(a, 0);
    EXPECT_EQ(parent->subviews(), (List { a, b, c }));
    // An index past the end places the view last, where c already is.
    parent->insertSubview(c, 99);
    EXPECT_EQ(parent->subviews(), (List { a, b, c }));
    parent->insertSubview(b, 1); // Where it is already.
    EXPECT_EQ(parent->subviews(), (List { a, b, c }));
    // The index counts places after a is taken out: {b, c} with a inserted at 1 gives {b, a, c}.
    parent->insertSubview(a, 1);
    EXPECT_EQ(parent->subviews(), (List { b, a, c }));
    parent->insertSubview(a, 0);
    EXPECT_EQ(parent->subviews(), (List { a, b, c }));
    parent->bringSubviewToFront(*a);
    EXPECT_EQ(parent->subviews(), (List { b, c, a }));
    parent->sendSubviewToBack(*a);
    EXPECT_EQ(parent->subviews(), (List { a, b, c }));

    // Moving to another parent takes the view out of the first.
    auto other = View::make();
    other->addSubview(b);
    EXPECT_EQ(parent->subviews(), (List { a, c }));
    EXPECT_EQ(b->superview(), other);

    // Cycles are refused.
    other->addSubview(parent);
    EXPECT_FALSE(parent->addSubview(other));
    EXPECT_FALSE(parent->addSubview(parent));
    // The refused calls leave other unattached.
    EXPECT_EQ(other->superview(), nullptr);

    c->removeFromSuperview();
    EXPECT_EQ(parent->subviews(), (List { a }));
    EXPECT_EQ(c->superview(), nullptr);
}

TEST(View, HitTestsFrontToBack)
{
    auto root = View::make({ 0, 0, 100, 100 });
    auto back = View::make({ 0, 0, 60, 60 });
    // front overlaps back in the square from (40, 40) to (60, 60) and was added later, so it is
    // found first.
    auto front = View::make({ 40, 40, 60, 60 });
    auto outside = View::make({ 90, 0, 50, 10 }); // Sticks out of root.
    root->addSubview(back);
    root->addSubview(front);
    root->addSubview(outside);

    struct Case {
        const char* name;
        CGPoint point;
        std::shared_ptr<View> expected;
    };
    // Frames are half-open, so x = 100 lies just outside root's width of 100. (120, 5) is inside
    // outside's frame but outside root, and the search does not go past root's bounds.
    const Case cases[] = {
        { "overlap goes to the front", { 50, 50 }, front },
        { "back only", { 10, 10 }, back },
        { "root only", { 10, 90 }, root },
        { "right edge is outside", { 100, 50 }, nullptr },
        { "outside the parent is not searched", { 120, 5 }, nullptr },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(root->hitTest(test.point, nullptr), test.expected);
    }

    // Each change removes one candidate in turn: a hidden front, then a back that ignores touches,
    // then a fully transparent root, which makes the whole tree miss.
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({ 50, 50 }, nullptr), back);
    back->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({ 50, 50 }, nullptr), root);
    root->setAlpha(0);
    EXPECT_EQ(root->hitTest({ 50, 50 }, nullptr), nullptr);
}

TEST(View, DamageReachesAncestorsOnce)
{
    auto root = View::make({ 0, 0, 100, 100 });
    auto child = View::make({ 0, 0, 10, 10 });
    auto grandchild = View::make({ 0, 0, 5, 5 });
    root->addSubview(child);
    child->addSubview(grandchild);
    // Adding subviews counts as damage.
    EXPECT_TRUE(root->hasDamagedDescendants());
    root->clearDamage();
    EXPECT_FALSE(grandchild->needsRepaint());
    EXPECT_FALSE(root->hasDamagedDescendants());

    // Setting a value equal to the current one marks nothing.
    grandchild->setAlpha(1); // Unchanged: no damage.
    grandchild->setCenter(grandchild->center());
    EXPECT_FALSE(root->hasDamagedDescendants());

    // A new background color marks the grandchild for repaint and flags each ancestor as having
    // damaged descendants, without marking the ancestors themselves for repaint.
    grandchild->setBackgroundColor(ZPRColor(ZPRRGBA { 1, 0, 0, 1 }));
    EXPECT_TRUE(grandchild->needsRepaint());
    EXPECT_TRUE(child->hasDamagedDescendants());
    EXPECT_TRUE(root->hasDamagedDescendants());
    EXPECT_FALSE(root->needsRepaint());
    root->clearDamage();

    // Removing a view changes how its former parent looks.
    grandchild->removeFromSuperview();
    EXPECT_TRUE(child->needsRepaint());
}

// Counts displays and layouts, and lets a test switch off first-responder acceptance.
class CountingView : public View {
public:
    using View::View;
    void displayLayer(Layer&) override { ++displays; }
    void layoutSubviews() override { ++layouts; }
    bool canBecomeFirstResponder() const override { return acceptsFocus; }
    int displays = 0;
    int layouts = 0;
    bool acceptsFocus = true;
};

TEST(View, RedrawsAtMostOncePerPass)
{
    auto root = View::make({ 0, 0, 100, 100 });
    auto view = std::make_shared<CountingView>(CGRect { 0, 0, 10, 10 });
    root->addSubview(view);
    // Settles any display and damage left from setup, so the counts start at zero.
    root->displayIfNeeded();
    root->clearDamage();
    EXPECT_EQ(view->displays, 0);

    view->setNeedsDisplay();
    view->setNeedsDisplay();
    view->layer().setNeedsDisplayOnBoundsChange(true);
    // With needsDisplayOnBoundsChange set, the bounds change is a third request for display.
    view->setBounds({ 0, 0, 20, 20 });
    root->displayIfNeeded();
    // The three requests merge into one display, and a second pass has nothing left to draw.
    EXPECT_EQ(view->displays, 1);
    root->displayIfNeeded();
    EXPECT_EQ(view->displays, 1);

    root->layoutIfNeeded();
    // The size change asks for layout, so one pass lays out once and the next does nothing.
    EXPECT_EQ(view->layouts, 1); // The size changed.
    root->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
}

TEST(View, FirstResponderNeedsAWindow)
{
    auto lonely = std::make_shared<CountingView>();
    // A view outside any window can't become first responder.
    EXPECT_FALSE(lonely->becomeFirstResponder());

    auto window = std::make_shared<Window>(CGRect { 0, 0, 100, 100 });
    auto controller = std::make_shared<ViewController>();
    // The root controller's view is made and sized to the window's bounds.
    window->setRootViewController(controller);
    EXPECT_EQ(controller->view()->frame(), window->bounds());
    auto a = std::make_shared<CountingView>();
    auto b = std::make_shared<CountingView>();
    controller->view()->addSubview(a);
    controller->view()->addSubview(b);
    EXPECT_EQ(a->window(), window);

    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    // A second view that becomes first responder takes the role from the first.
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    b->acceptsFocus = false;
    b->removeFromSuperview();
    // Removing the first responder from the window leaves the window with none.
    EXPECT_EQ(window->firstResponder(), nullptr);

    // The chain: view, its controller, the controller view's superview.
    EXPECT_EQ(a->nextResponder(), controller->view().get());
    EXPECT_EQ(controller->view()->nextResponder(), controller.get());
    // The controller's view has the window as its superview, so the controller passes to the
    // window.
    EXPECT_EQ(controller->nextResponder(), window.get());
}

// Inside an animation block the model changes at once; what is shown moves there frame by frame
// and follows the model again when the animation ends.
TEST(View, AnimatedChangesMoveWhatIsShown)
{
    auto clock = std::make_shared<ManualClock>();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    ViewAnimator animator(clock, loop);
    auto advance = [&](std::chrono::milliseconds by) {
        clock->advance(by);
        loop->runOnce(Clock::Duration::zero());
    };

    auto view = View::make({ 0, 0, 100, 100 });
    int completions = 0;
    // Linear over one second, so the presented values at half time are the midpoints.
    animator.animate({ .duration = 1, .curve = ViewAnimationCurve::Linear },
        [&] {
            view->setFrame({ 100, 0, 200, 100 });
            view->setAlpha(0);
            view->setTransform(CATransform3D::scale(3, 3, 1));
            view->setHidden(true); // Not animatable: applied at once.
        },
        [&](bool finished) { completions += finished; });
    // The model takes the new frame at once: center (100 + 100, 0 + 50) = (200, 50).
    EXPECT_EQ(view->center(), (CGPoint { 200, 50 }));
    EXPECT_EQ(view->bounds(), (CGRect { 0, 0, 200, 100 }));
    EXPECT_EQ(view->alpha(), 0);
    // The layer still presents the old center and opacity until frames run.
    EXPECT_EQ(view->layer().presentedPosition(), (CGPoint { 50, 50 }));
    EXPECT_EQ(view->layer().presentedOpacity(), 1);

    advance(std::chrono::milliseconds(1)); // The first frame starts the clock.
    advance(std::chrono::milliseconds(500));
    // Halfway through, position x moves from 50 to about 125, width from 100 to 150, opacity from
    // 1 to 0.5 and scale from 1 to 2.
    EXPECT_NEAR(view->layer().presentedPosition().x, 125, 1);
    EXPECT_NEAR(view->layer().presentedBounds().width, 150, 1);
    EXPECT_NEAR(view->layer().presentedOpacity(), 0.5, 0.01);
    EXPECT_NEAR(view->layer().presentedTransform().m11, 2, 0.02);
    EXPECT_FALSE(view->layer().isPresentingModel());

    // 1.101 s in total is past the one-second duration, so the layer shows the model again and the
    // completion has run once with finished.
    advance(std::chrono::milliseconds(600));
    EXPECT_TRUE(view->layer().isPresentingModel());
    EXPECT_EQ(completions, 1);

    // Outside a block nothing is recorded.
    view->setAlpha(1);
    EXPECT_TRUE(view->layer().isPresentingModel());
    EXPECT_EQ(animator.pendingAnimationCount(), 0u);
}

TEST(ViewController, ChildrenRefuseCycles)
{
    auto parent = std::make_shared<ViewController>();
    auto child = std::make_shared<ViewController>();
    parent->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), parent);
    // parent is already child's parent, so making it child's child is refused and both links stay
    // as they were.
    child->addChildViewController(parent);
    EXPECT_EQ(parent->parentViewController(), nullptr);
    EXPECT_TRUE(child->childViewControllers().empty());

    auto other = std::make_shared<ViewController>();
    // Adding the child to another controller takes it out of its former parent's list.
    other->addChildViewController(child);
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), other);
}

} // namespace
} // namespace zephra
