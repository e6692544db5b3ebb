/*
 * Checks the shadow view through small trees built with the ShadowTreeTest helpers: each test
 * styles views, runs a layout pass on a root and compares frames, content frames and the tags the
 * pass reports as changed. Edge values run through a parameterised table where each row picks the
 * right-to-left swap, the root's direction and the styles, and expects one child origin. Other
 * tests drive the measure function an intrinsic size installs, sizeThatFits, dirtying, inserting
 * and removing children, ancestry, hit testing and descriptions. The last ones cover the free
 * conversion helpers, the equality of layout metrics and the weak view set.
 */
#include "Zephra/Views/ZPRShadowView.h"

#include "Zephra/Views/ZPRI18nUtil.h"
#include "Zephra/Views/ZPRRootShadowView.h"
#include "Zephra/Views/ZPRShadowViewTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace zephra {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing_support::ShadowTreeTest;

// Build flex values by unit so the tables below read like style props; autoValue pairs the Auto
// unit with an undefined number.
constexpr YGValue pt(float v) { return { v, YGUnit::Point }; }
constexpr YGValue pct(float v) { return { v, YGUnit::Percent }; }
constexpr YGValue autoValue() { return { YGUndefined, YGUnit::Auto }; }

// MARK: - Edge values, positions and the right-to-left swap

struct EdgeCase {
    // Names each generated case, through the name generator given to the instantiation below.
    const char* name;
    // The right-to-left swap setting, written to the shared ZPRI18nUtil before the root is built.
    bool swap;
    // The root's base direction; in right-to-left the start edge is the right one.
    YGDirection direction;
    // Styles of the root (200 x 100) and of its one child (50 x 20).
    std::function<void(ZPRShadowView&)> root;
    // Runs inside addChild after the child's 50 x 20 size is set and before its didSetProps, so
    // edge values it stores are applied.
    std::function<void(ZPRShadowView&)> child;
    CGPoint expectedOrigin;
};

// The base class gives scratch preferences, the tree builders, and puts the swap back to true when
// each case ends.
class ShadowViewEdges : public ShadowTreeTest, public testing::WithParamInterface<EdgeCase> { };

TEST_P(ShadowViewEdges, PlaceTheChild)
{
    const EdgeCase& c = GetParam();
    // didSetProps reads the swap, so it has to be set before any didSetProps call below.
    ZPRI18nUtil::sharedInstance().swapLeftAndRightInRTL(c.swap);
    auto root = makeRoot({ 200, 100 }, c.direction);
    if (c.root)
        c.root(*root);
    // Applies the root's stored edge values; without this call its padding and border never reach
    // the flex node and the child stays at the origin.
    root->didSetProps({});
    auto child = addChild(*root, 2, [&](ZPRShadowView& view) {
        view.setWidth(pt(50));
        view.setHeight(pt(20));
        if (c.child)
            c.child(view);
    });
    // Only the child's new frame matters here, not the reported tags.
    layout(*root);
    // BorderEndOverRight: right 9 only stands in for an unset end, so end 3 lands on the left edge
    // in right-to-left, the right edge gets no border and x = 200 - 50 = 150.
    EXPECT_EQ(child->layoutMetrics().frame, (CGRect { c.expectedOrigin.x, c.expectedOrigin.y, 50, 20 }));
}

const auto kLTR = YGDirection::LTR;
const auto kRTL = YGDirection::RTL;

// The root stacks its child in a column, so x comes from the cross axis: the child sits at the
// start edge, left in left-to-right and right in right-to-left. LeftSwappedRTL: left 10 becomes
// start, the right edge, so x = 200 - 10 - 50 = 140. PaddingLeftUnswappedRTL: the padding stays
// left while the child hugs the right, x = 200 - 50 = 150. MarginTopPercent gives 10, so 5% is
// taken of the 200 width, not the 100 height. PaddingAutoIsUnset: auto left falls back to the
// all-edges 5.
INSTANTIATE_TEST_SUITE_P(Table, ShadowViewEdges,
    testing::Values(
        // Positions: left and right become start and end with the swap.
        EdgeCase { "LeftLTR", true, kLTR, {}, [](auto& v) { v.setPosition(YGPositionType::Absolute); v.setLeft(pt(10)); }, { 10, 0 } },
        EdgeCase { "LeftSwappedRTL", true, kRTL, {}, [](auto& v) { v.setPosition(YGPositionType::Absolute); v.setLeft(pt(10)); }, { 140, 0 } },
        EdgeCase { "LeftUnswappedRTL", false, kRTL, {}, [](auto& v) { v.setPosition(YGPositionType::Absolute); v.setLeft(pt(10)); }, { 10, 0 } },
        EdgeCase { "RightSwappedRTL", true, kRTL, {}, [](auto& v) { v.setPosition(YGPositionType::Absolute); v.setRight(pt(10)); }, { 10, 0 } },
        EdgeCase { "RightUnswappedLTR", false, kLTR, {}, [](auto& v) { v.setPosition(YGPositionType::Absolute); v.setRight(pt(10)); }, { 140, 0 } },
        EdgeCase { "TopPercent", true, kLTR, {}, [](auto& v) { v.setPosition(YGPositionType::Absolute); v.setTop(pct(50)); }, { 0, 50 } },
        // Padding: left stands in for an unset start with the swap.
        EdgeCase { "PaddingLeftSwappedLTR", true, kLTR, [](auto& v) { v.setPaddingLeft(pt(8)); }, {}, { 8, 0 } },
        EdgeCase { "PaddingLeftSwappedRTL", true, kRTL, [](auto& v) { v.setPaddingLeft(pt(8)); }, {}, { 142, 0 } },
        EdgeCase { "PaddingLeftUnswappedRTL", false, kRTL, [](auto& v) { v.setPaddingLeft(pt(8)); }, {}, { 150, 0 } },
        EdgeCase { "PaddingStartBeatsLeft", true, kRTL, [](auto& v) { v.setPaddingLeft(pt(8)); v.setPaddingStart(pt(4)); }, {}, { 146, 0 } },
        EdgeCase { "PaddingEndFromRight", true, kLTR, [](auto& v) { v.setPaddingRight(pt(8)); v.setAlignItems(YGAlign::FlexEnd); }, {}, { 142, 0 } },
        EdgeCase { "PaddingLeftBeatsHorizontal", true, kLTR, [](auto& v) { v.setPaddingHorizontal(pt(2)); v.setPaddingLeft(pt(8)); }, {}, { 8, 0 } },
        EdgeCase { "PaddingTopBeatsAll", true, kLTR, [](auto& v) { v.setPadding(pt(5)); v.setPaddingTop(pt(1)); }, {}, { 5, 1 } },
        EdgeCase { "PaddingVerticalBeatsAll", false, kLTR, [](auto& v) { v.setPadding(pt(5)); v.setPaddingVertical(pt(3)); }, {}, { 5, 3 } },
        EdgeCase { "PaddingPercentOfWidth", false, kLTR, [](auto& v) { v.setPaddingLeft(pct(10)); }, {}, { 20, 0 } },
        EdgeCase { "PaddingAutoIsUnset", false, kLTR, [](auto& v) { v.setPadding(pt(5)); v.setPaddingLeft(autoValue()); }, {}, { 5, 5 } },
        // Margins, auto included.
        EdgeCase { "MarginLeftSwappedRTL", true, kRTL, {}, [](auto& v) { v.setMarginLeft(pt(10)); }, { 140, 0 } },
        EdgeCase { "MarginRightUnswappedRTL", false, kRTL, {}, [](auto& v) { v.setMarginRight(pt(10)); }, { 140, 0 } },
        EdgeCase { "MarginHorizontalAutoCentres", true, kLTR, {}, [](auto& v) { v.setMarginHorizontal(autoValue()); }, { 75, 0 } },
        EdgeCase { "MarginTopPercent", true, kLTR, {}, [](auto& v) { v.setMarginTop(pct(5)); }, { 0, 10 } },
        // Border widths.
        EdgeCase { "BorderLeftSwappedRTL", true, kRTL, [](auto& v) { v.setBorderLeftWidth(6); }, {}, { 144, 0 } },
        EdgeCase { "BorderLeftUnswappedLTR", false, kLTR, [](auto& v) { v.setBorderLeftWidth(6); }, {}, { 6, 0 } },
        EdgeCase { "BorderAllAndTop", true, kLTR, [](auto& v) { v.setBorderWidth(2); v.setBorderTopWidth(7); }, {}, { 2, 7 } },
        EdgeCase { "BorderEndOverRight", true, kRTL, [](auto& v) { v.setBorderRightWidth(9); v.setBorderEndWidth(3); }, {}, { 150, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

// An edge setter only stores the value and raises its recompute flag; the flex node sees nothing
// until didSetProps, so a pass in between reports no change although the getter already answers
// the new value.
TEST_F(ShadowTreeTest, EdgeValuesWaitForDidSetProps)
{
    auto root = makeRoot({ 200, 100 });
    auto child = addChild(*root, 2, [](auto& v) { v.setHeight(pt(20)); });
    layout(*root);
    root->setPaddingTop(pt(8));
    EXPECT_THAT(layout(*root), IsEmpty()) << "a stored edge value changes nothing before didSetProps";
    EXPECT_EQ(root->paddingTop(), pt(8));

    root->didSetProps({ "paddingTop" });
    // Padding top 8 moves the root's content frame, so the root (1) changes, and its child moves
    // from y 0 to 8, so 2 follows; the root comes first.
    EXPECT_THAT(layout(*root), ElementsAre(1, 2)) << "the root's content frame and the child's place change";
    EXPECT_EQ(child->layoutMetrics().frame.y, 8);
    // UIEdgeInsets read top, left, bottom, right.
    EXPECT_EQ(root->paddingAsInsets(), (UIEdgeInsets { 8, 0, 0, 0 }));
}

TEST_F(ShadowTreeTest, UnknownUnitsAreIgnored)
{
    auto view = std::make_shared<ZPRShadowView>();
    // Unit 4 is none of the four known units, so each setter tried below keeps its earlier value.
    const YGValue bad { 10, static_cast<YGUnit>(4) };
    view->setWidth(pt(30));
    view->setTop(pt(2));
    view->setMinHeight(pct(10));
    view->setFlexBasis(autoValue());
    view->setWidth(bad);
    view->setTop(bad);
    view->setMinHeight(bad);
    view->setFlexBasis(bad);
    view->setPaddingTop(bad);
    EXPECT_EQ(view->width(), pt(30));
    EXPECT_EQ(view->top(), pt(2));
    EXPECT_EQ(view->minHeight(), pct(10));
    EXPECT_EQ(view->flexBasis(), autoValue());
    // paddingTop had no earlier value, so it still reads undefined.
    EXPECT_EQ(view->paddingTop().unit, YGUnit::Undefined);
}

TEST_F(ShadowTreeTest, StyleSettersByUnit)
{
    struct Case {
        const char* name;
        std::function<void(ZPRShadowView&, YGValue)> set;
        std::function<YGValue(const ZPRShadowView&)> get;
        YGValue in;
        YGValue expected;
    };
    auto width = [](ZPRShadowView& v, YGValue x) { v.setWidth(x); };
    auto getWidth = [](const ZPRShadowView& v) { return v.width(); };
    auto maxWidth = [](ZPRShadowView& v, YGValue x) { v.setMaxWidth(x); };
    auto getMaxWidth = [](const ZPRShadowView& v) { return v.maxWidth(); };
    auto start = [](ZPRShadowView& v, YGValue x) { v.setStart(x); };
    auto getStart = [](const ZPRShadowView& v) { return v.start(); };
    // Auto is kept for width but clears to undefined for max width and start, as the expected
    // values show.
    const Case cases[] = {
        { "width points", width, getWidth, pt(5), pt(5) },
        { "width percent", width, getWidth, pct(50), pct(50) },
        { "width auto", width, getWidth, autoValue(), autoValue() },
        { "width undefined", width, getWidth, {}, {} },
        { "max width percent", maxWidth, getMaxWidth, pct(20), pct(20) },
        { "max width auto clears", maxWidth, getMaxWidth, autoValue(), {} },
        { "start auto clears", start, getStart, autoValue(), {} },
        { "start percent", start, getStart, pct(3), pct(3) },
    };
    for (const Case& c : cases) {
        auto view = std::make_shared<ZPRShadowView>();
        // Each case first sets 99 points, so a value that clears reads undefined instead of the
        // old 99.
        c.set(*view, pt(99));
        c.set(*view, c.in);
        EXPECT_EQ(c.get(*view), c.expected) << c.name;
    }

    auto view = std::make_shared<ZPRShadowView>();
    // size() reads point widths back; once the width is a percent it reads NaN while the point
    // height stays 40.
    view->setSize({ 30, 40 });
    EXPECT_EQ(view->size(), (CGSize { 30, 40 }));
    view->setWidth(pct(50));
    EXPECT_TRUE(std::isnan(view->size().width)) << "a size that is not in points reads as NaN";
    EXPECT_EQ(view->size().height, 40);
}

// MARK: - Intrinsic content size and measuring

TEST_F(ShadowTreeTest, IntrinsicSizeAnswersByMeasureMode)
{
    auto view = std::make_shared<ZPRShadowView>();
    view->setIntrinsicContentSize({ 100, 20 });
    // Setting an intrinsic size installs a measure function on the flex node; calling it directly
    // shows how it answers each width mode.
    YGMeasureFunc measure = view->flexNode().measureFunc();
    ASSERT_NE(measure, nullptr);
    struct Case {
        float offered;
        YGMeasureMode mode;
        float expectedWidth;
    };
    // Undefined takes the intrinsic 100; Exactly takes what is offered, 60 or 160, even above the
    // intrinsic; AtMost takes the smaller, min(60, 100) = 60 and min(160, 100) = 100. Height is
    // offered undefined, so it stays the intrinsic 20.
    const Case cases[] = {
        { YGUndefined, YGMeasureMode::Undefined, 100 },
        { 60, YGMeasureMode::Exactly, 60 },
        { 160, YGMeasureMode::Exactly, 160 },
        { 60, YGMeasureMode::AtMost, 60 },
        { 160, YGMeasureMode::AtMost, 100 },
    };
    for (const Case& c : cases) {
        YGSize size = measure(&view->flexNode(), c.offered, c.mode, YGUndefined, YGMeasureMode::Undefined);
        EXPECT_EQ(size.width, c.expectedWidth) << "offered " << c.offered << " mode " << static_cast<int>(c.mode);
        EXPECT_EQ(size.height, 20);
    }

    // A negative component marks "no size" for that axis alone; it measures as 0 while the 30
    // height stands.
    view->setIntrinsicContentSize({ -1, 30 });
    YGSize size = view->flexNode().measureFunc()(&view->flexNode(), YGUndefined, YGMeasureMode::Undefined, YGUndefined, YGMeasureMode::Undefined);
    EXPECT_EQ(size.width, 0) << "a negative component measures as 0";
    EXPECT_EQ(size.height, 30);
}

TEST_F(ShadowTreeTest, IntrinsicSizeSizesALeafInLayout)
{
    auto root = makeRoot({ 300, 300 });
    // FlexStart stops the column from stretching children to 300 wide, so each width comes from
    // the measure function.
    root->setAlignItems(YGAlign::FlexStart);
    auto leaf = addChild(*root, 2);
    auto bounded = addChild(*root, 3, [](auto& v) { v.setMaxWidth(pt(60)); });
    layout(*root);
    // With no intrinsic size and no size style the leaf collapses to 0 x 0.
    EXPECT_EQ(leaf->layoutMetrics().frame, (CGRect { 0, 0, 0, 0 }));

    leaf->setIntrinsicContentSize({ 100, 20 });
    bounded->setIntrinsicContentSize({ 100, 20 });
    // Both leaves change; the order is left open, hence the unordered match.
    EXPECT_THAT(layout(*root), UnorderedElementsAre(2, 3));
    EXPECT_EQ(leaf->layoutMetrics().frame, (CGRect { 0, 0, 100, 20 }));
    // The max width offers at most 60, so the measure answers 60; y is 20 because the first leaf
    // now takes 20 in the column.
    EXPECT_EQ(bounded->layoutMetrics().frame, (CGRect { 0, 20, 60, 20 })) << "at most 60 wide";

    // Clearing the size takes the measure function away and lays the leaf out by its style again.
    leaf->setIntrinsicContentSize(ZPRNoIntrinsicContentSize);
    EXPECT_EQ(leaf->flexNode().measureFunc(), nullptr);
    EXPECT_THAT(layout(*root), UnorderedElementsAre(2, 3));
    EXPECT_EQ(leaf->layoutMetrics().frame, (CGRect { 0, 0, 0, 0 }));
}

TEST_F(ShadowTreeTest, SettingTheSameIntrinsicSizeDirtiesNothing)
{
    auto root = makeRoot({ 300, 300 });
    auto leaf = addChild(*root, 2);
    layout(*root);
    // The root's dirty flag is checked because dirtying a flex node also marks its ancestors.
    leaf->setIntrinsicContentSize(ZPRNoIntrinsicContentSize);
    EXPECT_FALSE(root->flexNode().isDirty()) << "no size set on a view without one";
    leaf->setIntrinsicContentSize({ 10, 10 });
    layout(*root);
    // An equal size is also a no-op, so nothing is left for a pass to report.
    leaf->setIntrinsicContentSize({ 10, 10 });
    EXPECT_FALSE(root->flexNode().isDirty());
}

TEST_F(ShadowTreeTest, SizeThatFitsLeavesTheTreeAlone)
{
    auto root = makeRoot({ 300, 300 });
    // The box has padding 5 on every side around a 120 x 30 child.
    auto box = addChild(*root, 2, [](auto& v) { v.setPadding(pt(5)); });
    addChild(*box, 3, [](auto& v) { v.setWidth(pt(120)); v.setHeight(pt(30)); });
    layout(*root);
    ZPRLayoutMetrics before = box->layoutMetrics();

    struct Case {
        CGSize minimum;
        CGSize maximum;
        CGSize expected;
    };
    // Unbounded: 120 + 2 * 5 = 130 wide and 30 + 2 * 5 = 40 tall. A maximum width of 100 caps the
    // width while the height stays 40. A minimum of 200 x 50 lifts both.
    const Case cases[] = {
        { { 0, 0 }, { ZPRNoLimit, ZPRNoLimit }, { 130, 40 } },
        { { 0, 0 }, { 100, ZPRNoLimit }, { 100, 40 } },
        { { 200, 50 }, { ZPRNoLimit, ZPRNoLimit }, { 200, 50 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(box->sizeThatFits(c.minimum, c.maximum), c.expected) << c.maximum.width << " " << c.minimum.width;

    // Measuring leaves the live tree as it was: no dirty flag, no reported change, the same
    // metrics.
    EXPECT_FALSE(root->flexNode().isDirty());
    EXPECT_THAT(layout(*root), IsEmpty());
    EXPECT_EQ(box->layoutMetrics(), before);
}

// MARK: - Dirtying: what a pass reports

TEST_F(ShadowTreeTest, APassReportsOnlyChangedMetrics)
{
    auto root = makeRoot({ 300, 300 });
    auto a = addChild(*root, 2, [](auto& v) { v.setHeight(pt(100)); });
    auto a1 = addChild(*a, 3, [](auto& v) { v.setHeight(pt(10)); });
    auto a2 = addChild(*a, 4, [](auto& v) { v.setHeight(pt(10)); });
    auto b = addChild(*root, 5, [](auto& v) { v.setHeight(pt(50)); });
    auto b1 = addChild(*b, 6, [](auto& v) { v.setHeight(pt(5)); });

    // The tags come out in the order views joined the affected set, each parent before its
    // children.
    EXPECT_THAT(layout(*root), ElementsAre(1, 2, 3, 4, 5, 6)) << "the first pass reports everything, parents first";
    EXPECT_THAT(layout(*root), IsEmpty()) << "nothing changed";

    // a1 grows from 10 to 30; a keeps its fixed 100 height and is not reported, while a2 moves
    // from y 10 to 30.
    a1->setHeight(pt(30));
    EXPECT_THAT(layout(*root), ElementsAre(3, 4)) << "a keeps its fixed frame; its second child moves";
    EXPECT_EQ(a2->layoutMetrics().frame, (CGRect { 0, 30, 300, 10 }));

    // Setting a value it already has changes nothing.
    a1->setHeight(pt(30));
    // The root had no width style, so clearing it is a no-op as well.
    root->setWidth(YGValue {});
    EXPECT_THAT(layout(*root), IsEmpty());

    // Display none: the view is reported, its children are not visited and keep their metrics.
    ZPRLayoutMetrics b1Before = b1->layoutMetrics();
    b->setDisplay(YGDisplay::None);
    EXPECT_THAT(layout(*root), ElementsAre(5));
    EXPECT_EQ(b->layoutMetrics().displayType, ZPRDisplayType::None);
    // While b is hidden its children are not visited, so b1's change waits and its metrics stay as
    // they were.
    b1->setHeight(pt(99));
    layout(*root);
    EXPECT_EQ(b1->layoutMetrics(), b1Before);

    b->setDisplay(YGDisplay::Flex);
    // Showing b again reports b and b1, whose frame now holds the 99 height that waited.
    EXPECT_THAT(layout(*root), ElementsAre(5, 6));
    EXPECT_EQ(b1->layoutMetrics().frame, (CGRect { 0, 0, 300, 99 }));
}

TEST_F(ShadowTreeTest, MetricsCarryContentFrameBorderAndDirection)
{
    auto root = makeRoot({ 200, 100 }, YGDirection::RTL);
    auto view = addChild(*root, 2, [](auto& v) {
        v.setHeight(pt(50));
        v.setBorderWidth(2);
        v.setPaddingTop(pt(3));
        v.setPaddingStart(pt(4));
    });
    layout(*root);
    const ZPRLayoutMetrics& m = view->layoutMetrics();
    EXPECT_EQ(m.frame, (CGRect { 0, 0, 200, 50 }));
    EXPECT_EQ(m.borderWidth, (UIEdgeInsets { 2, 2, 2, 2 }));
    // x = left border 2; y = top border 2 + padding 3 = 5; width = 200 - 2 - 2 - 4 start padding,
    // on the right here = 192; height = 50 - 2 - 2 - 3 = 43.
    EXPECT_EQ(m.contentFrame, (CGRect { 2, 5, 192, 43 })) << "start padding is on the right in right-to-left";
    EXPECT_EQ(m.layoutDirection, ZPRLayoutDirection::RightToLeft);
    EXPECT_EQ(m.displayType, ZPRDisplayType::Flex);
    // Compound insets add border and padding per side: top 2 + 3, left 2, bottom 2, right 2 + 4.
    EXPECT_EQ(view->compoundInsets(), (UIEdgeInsets { 5, 2, 2, 6 }));
    EXPECT_EQ(view->availableSize(), (CGSize { 192, 43 }));
}

TEST_F(ShadowTreeTest, RootMinimumSizeAndNewViewFlag)
{
    // No limit on either axis, so the root takes the size of its content.
    auto root = makeRoot({ ZPRNoLimit, ZPRNoLimit });
    addChild(*root, 2, [](auto& v) { v.setWidth(pt(10)); v.setHeight(pt(10)); });
    EXPECT_TRUE(root->isNewView());
    layout(*root);
    EXPECT_EQ(root->layoutMetrics().frame, (CGRect { 0, 0, 10, 10 })) << "unbounded: the content's size";
    // The minimum goes into the root's min width and height style, so the frame grows to 50 x 60
    // and only the root is reported; the child keeps its place and size.
    root->setMinimumSize({ 50, 60 });
    EXPECT_THAT(layout(*root), ElementsAre(1));
    EXPECT_EQ(root->layoutMetrics().frame, (CGRect { 0, 0, 50, 60 }));
    EXPECT_EQ(root->minWidth(), pt(50));
    EXPECT_THAT(layout(*root), IsEmpty()) << "an unchanged minimum does not touch the style";
}

// MARK: - The tree: children, ancestry, measuring, hit testing

class LeafShadowView : public ZPRShadowView {
public:
    // Keeps its children out of the flex tree, which the last part of the child test checks.
    bool isFlexLeafNode() const override { return true; }
};

TEST_F(ShadowTreeTest, ChildrenKeepFlexNodesInStep)
{
    auto parent = std::make_shared<ZPRShadowView>();
    auto a = std::make_shared<ZPRShadowView>();
    auto b = std::make_shared<ZPRShadowView>();
    auto c = std::make_shared<ZPRShadowView>();
    // Inserting at 0, at 0 again, then at 1 gives b, c, a, and the flex node's children follow the
    // same order.
    parent->insertZephraSubview(a, 0);
    parent->insertZephraSubview(b, 0);
    parent->insertZephraSubview(c, 1);
    ASSERT_THAT(parent->zephraSubviews(), ElementsAre(b, c, a));
    EXPECT_THAT(parent->flexNode().children(), ElementsAre(&b->flexNode(), &c->flexNode(), &a->flexNode()));
    EXPECT_EQ(c->zephraSuperview(), parent);

    auto other = std::make_shared<ZPRShadowView>();
    // c still has a parent, so the insert throws and leaves both trees as they were.
    EXPECT_THROW(other->insertZephraSubview(c, 0), std::invalid_argument) << "a child is removed before it moves";
    EXPECT_TRUE(other->zephraSubviews().empty());
    EXPECT_EQ(c->zephraSuperview(), parent);

    parent->removeZephraSubview(c);
    EXPECT_THAT(parent->zephraSubviews(), ElementsAre(b, a));
    EXPECT_THAT(parent->flexNode().children(), ElementsAre(&b->flexNode(), &a->flexNode()));
    EXPECT_EQ(c->zephraSuperview(), nullptr);
    // Removal also clears the flex node's owner, after which c can go into another parent.
    EXPECT_EQ(c->flexNode().owner(), nullptr);
    parent->removeZephraSubview(c); // Not a child any more: nothing happens.
    EXPECT_EQ(parent->zephraSubviews().size(), 2u);

    auto leaf = std::make_shared<LeafShadowView>();
    leaf->setIntrinsicContentSize({ 10, 10 });
    leaf->insertZephraSubview(c, 0);
    EXPECT_THAT(leaf->zephraSubviews(), ElementsAre(c));
    EXPECT_TRUE(leaf->flexNode().children().empty()) << "a leaf keeps its children out of the flex tree";
    leaf->removeZephraSubview(c);
    EXPECT_TRUE(leaf->zephraSubviews().empty());
}

TEST_F(ShadowTreeTest, AncestryMeasuringAndTagAtPoint)
{
    auto root = makeRoot({ 300, 300 });
    // a: margin top 10, padding left 20, 100 tall; a1 sits inside a's padding with margin top 5
    // and size 40 x 30.
    auto a = addChild(*root, 2, [](auto& v) { v.setMarginTop(pt(10)); v.setPaddingLeft(pt(20)); v.setHeight(pt(100)); });
    auto a1 = addChild(*a, 3, [](auto& v) { v.setMarginTop(pt(5)); v.setWidth(pt(40)); v.setHeight(pt(30)); });
    auto b = addChild(*root, 4, [](auto& v) { v.setHeight(pt(50)); });
    layout(*root);

    struct Case {
        const char* name;
        std::shared_ptr<ZPRShadowView> view;
        std::shared_ptr<ZPRShadowView> ancestor;
        CGRect expected;
        bool descendant;
    };
    // a1 in the root: x = a's padding 20, y = a's margin 10 + a1's margin 5 = 15; relative to a
    // only its own offsets count, 20 and 5. A view counts as its own descendant; a sibling's
    // subtree or a child yields ZPRNullRect.
    const Case cases[] = {
        { "grandchild in root", a1, root, { 20, 15, 40, 30 }, true },
        { "child in parent", a1, a, { 20, 5, 40, 30 }, true },
        { "itself", a1, a1, { 0, 0, 40, 30 }, true },
        { "under a sibling", a1, b, ZPRNullRect, false },
        { "parent under child", a, a1, ZPRNullRect, false },
    };
    for (const Case& c : cases) {
        CGRect box = c.view->measureLayoutRelativeToAncestor(c.ancestor.get());
        // Null answers are checked with ZPRIsNullRect, which looks only at the infinite origin.
        if (ZPRIsNullRect(c.expected))
            EXPECT_TRUE(ZPRIsNullRect(box)) << c.name;
        else
            EXPECT_EQ(box, c.expected) << c.name;
        EXPECT_EQ(c.view->viewIsDescendantOf(c.ancestor.get()), c.descendant) << c.name;
    }
    EXPECT_FALSE(a1->viewIsDescendantOf(nullptr));

    struct PointCase {
        CGPoint point;
        int64_t tag;
    };
    // b starts at y 10 + 100 = 110 and ends at 160; a1 spans x 20 to 60 and y 15 to 45 in root
    // coordinates.
    const PointCase points[] = {
        { { 25, 20 }, 3 }, // Inside a1.
        { { 5, 20 }, 2 }, // In a's padding.
        { { 5, 115 }, 4 }, // In b.
        { { 5, 5 }, 1 }, // Above a: a's margin belongs to the root.
        { { 5, 200 }, 1 },
        { { 60, 20 }, 2 }, // a1's right edge is outside it.
    };
    for (const PointCase& p : points)
        EXPECT_EQ(root->zephraTagAtPoint(p.point), p.tag) << p.point.x << "," << p.point.y;
}

TEST_F(ShadowTreeTest, Descriptions)
{
    auto root = makeRoot({ 100, 100 });
    root->setViewName("RootView");
    addChild(*root, 2, [](auto& v) { v.setHeight(pt(10)); });
    // The same pointer addChild returned, fetched back through the root's list.
    auto child = root->zephraSubviews()[0];
    addChild(*child, 3);
    layout(*root);

    std::string description = child->description();
    EXPECT_THAT(description, testing::StartsWith("<ZPRShadowView: 0x"));
    // The frame prints whole numbers: 100 wide from stretching across the root, 10 tall.
    EXPECT_THAT(description, testing::EndsWith("; viewName: View; zephraTag: 2; frame: {{0, 0}, {100, 10}}>"));
    std::string tree = root->recursiveDescription();
    // Each level adds "  | " before its line; the regex escapes the bar.
    EXPECT_THAT(tree, testing::MatchesRegex("<ZPRRootShadowView: [^\n]*zephraTag: 1;[^\n]*>\n"
                                            "  \\| <ZPRShadowView: [^\n]*zephraTag: 2;[^\n]*>\n"
                                            "  \\|   \\| <ZPRShadowView: [^\n]*zephraTag: 3;[^\n]*>\n"));
    // The flex tree printout lists viewName(tag) depth first, each followed by ", ".
    EXPECT_EQ(root->flexNode().printTree(), "RootView(1), View(2), View(3), ");
}

// MARK: - Conversions

TEST(LayoutConversions, FlexAndPlatformValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Undefined and both infinities become ZPRNoLimit; the other way, ZPRNoLimit, infinity and NaN
    // all become NaN, the flex engine's undefined.
    EXPECT_EQ(ZPRPlatformFloatFromFlexFloat(YGUndefined), ZPRNoLimit);
    EXPECT_EQ(ZPRPlatformFloatFromFlexFloat(inf), ZPRNoLimit);
    EXPECT_EQ(ZPRPlatformFloatFromFlexFloat(-inf), ZPRNoLimit);
    EXPECT_EQ(ZPRPlatformFloatFromFlexFloat(1.5f), 1.5);
    EXPECT_TRUE(std::isnan(ZPRFlexFloatFromPlatformFloat(ZPRNoLimit)));
    EXPECT_TRUE(std::isnan(ZPRFlexFloatFromPlatformFloat(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(ZPRFlexFloatFromPlatformFloat(std::nan(""))));
    EXPECT_EQ(ZPRFlexFloatFromPlatformFloat(2.25), 2.25f);

    // Points pass through; a percent resolves against the base, 10% of 50 = 5; auto and undefined
    // fall back to the base itself.
    EXPECT_EQ(ZPRPlatformFloatFromFlexValue(pt(7), 50), 7);
    EXPECT_EQ(ZPRPlatformFloatFromFlexValue(pct(10), 50), 5);
    EXPECT_EQ(ZPRPlatformFloatFromFlexValue(autoValue(), 50), 50);
    EXPECT_EQ(ZPRPlatformFloatFromFlexValue({}, 50), 50);

    EXPECT_EQ(ZPRFlexDirectionFromLayoutDirection(ZPRLayoutDirection::RightToLeft), YGDirection::RTL);
    EXPECT_EQ(ZPRFlexDirectionFromLayoutDirection(ZPRLayoutDirection::LeftToRight), YGDirection::LTR);
    // Inherit reads as left-to-right.
    EXPECT_EQ(ZPRLayoutDirectionFromFlexDirection(YGDirection::Inherit), ZPRLayoutDirection::LeftToRight);
    EXPECT_EQ(ZPRLayoutDirectionFromFlexDirection(YGDirection::RTL), ZPRLayoutDirection::RightToLeft);
    EXPECT_EQ(ZPRDisplayTypeFromFlexDisplay(YGDisplay::None), ZPRDisplayType::None);
    EXPECT_EQ(ZPRDisplayTypeFromFlexDisplay(YGDisplay::Flex), ZPRDisplayType::Flex);
}

TEST(LayoutMetrics, EqualOnlyWhenEveryFieldIs)
{
    // Fields in order: frame, content frame, border widths, display type, layout direction.
    ZPRLayoutMetrics base { { 1, 2, 3, 4 }, { 0, 0, 3, 4 }, { 1, 1, 1, 1 }, ZPRDisplayType::Flex, ZPRLayoutDirection::LeftToRight };
    std::vector<std::function<void(ZPRLayoutMetrics&)>> changes {
        [](auto& m) { m.frame.height = 5; },
        [](auto& m) { m.contentFrame.x = 1; },
        [](auto& m) { m.borderWidth.right = 0; },
        [](auto& m) { m.displayType = ZPRDisplayType::None; },
        [](auto& m) { m.layoutDirection = ZPRLayoutDirection::RightToLeft; },
    };
    EXPECT_EQ(base, base);
    // Each change alters a single field, and each alone must break equality.
    for (const auto& change : changes) {
        ZPRLayoutMetrics other = base;
        change(other);
        EXPECT_NE(base, other);
    }
}

TEST(WeakShadowViewSet, HoldsWeaklyInOrderWithoutDuplicates)
{
    ZPRWeakShadowViewSet set;
    auto a = std::make_shared<ZPRShadowView>();
    auto b = std::make_shared<ZPRShadowView>();
    // Adding b again keeps b's first place and adds no second entry.
    set.add(b);
    set.add(a);
    set.add(b);
    EXPECT_THAT(set.allObjects(), ElementsAre(b, a));
    EXPECT_TRUE(set.contains(a.get()));
    const ZPRShadowView* gone = b.get();
    // Releasing the last owner drops b from both contains and allObjects, since the set holds only
    // weak references.
    b.reset();
    EXPECT_FALSE(set.contains(gone));
    EXPECT_THAT(set.allObjects(), ElementsAre(a));
}

// A layout pass adds every view it lays out: the index grows many times over and must keep finding
// every member, so a second round of adds changes nothing.
TEST(WeakShadowViewSet, KeepsOrderAndMembershipAsItGrows)
{
    ZPRWeakShadowViewSet set;
    std::vector<std::shared_ptr<ZPRShadowView>> views;
    // 300 views, enough that the set's index grows many times during the first round.
    for (int i = 0; i < 300; ++i)
        views.push_back(std::make_shared<ZPRShadowView>());
    for (const auto& view : views)
        set.add(view);
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        set.add(*it);
    EXPECT_EQ(set.count(), views.size());
    EXPECT_EQ(set.allObjects(), views);
    for (const auto& view : views)
        EXPECT_TRUE(set.contains(view.get()));
    auto outsider = std::make_shared<ZPRShadowView>();
    EXPECT_FALSE(set.contains(outsider.get()));
    set.removeAll();
    EXPECT_TRUE(set.empty());
    // After removeAll a former member is no longer found, so the membership lookup is cleared
    // along with the order.
    EXPECT_FALSE(set.contains(views.front().get()));
}

} // namespace
} // namespace zephra
