#include "layout/LayoutTestTree.h"
#include "layout/YGNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephra {
namespace {

// A container (the root) with children; each case gives the root's style, each child's style and
// the expected child frames. Expected values are what a browser computes for the same boxes with
// every property explicit.
struct TreeCase {
    std::string name;
    float ownerWidth, ownerHeight;
    YGDirection direction;
    LayoutTestTree::Style root;
    std::vector<LayoutTestTree::Style> children;
    std::vector<Frame> expected;
};

void row(YGNode& n)
{
    n.styleSetFlexDirection(YGFlexDirection::Row);
}

void absoluteBetween(YGNode& n, float top, float bottom, float height, YGAlign align)
{
    n.styleSetPositionType(YGPositionType::Absolute);
    n.styleSetPosition(YGEdge::Top, top);
    n.styleSetPosition(YGEdge::Bottom, bottom);
    n.styleSetWidth(10);
    n.styleSetHeight(height);
    n.styleSetAlignSelf(align);
}

std::vector<TreeCase> coreCases()
{
    auto size = [](float w, float h) { return [=](YGNode& n) { n.styleSetWidth(w); n.styleSetHeight(h); }; };
    auto justify = [](YGJustify j) { return [=](YGNode& n) { row(n); n.styleSetJustifyContent(j); }; };
    auto alignRow = [](YGAlign a) { return [=](YGNode& n) { row(n); n.styleSetAlignItems(a); }; };
    return {
        { "growStopsAtMax", 300, 100, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetFlexGrow(1); n.styleSetMaxWidth(50); }, [](YGNode& n) { n.styleSetFlexGrow(1); }, size(50, 10) },
            { { 0, 0, 50, 100 }, { 50, 0, 200, 100 }, { 250, 0, 50, 10 } } },
        { "shrinkStopsAtMin", 100, 100, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetFlexBasis(100); n.styleSetFlexShrink(1); n.styleSetMinWidth(80); },
                [](YGNode& n) { n.styleSetFlexBasis(100); n.styleSetFlexShrink(1); } },
            { { 0, 0, 80, 100 }, { 80, 0, 20, 100 } } },
        { "shrinkWeightsByBasis", 150, 100, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetFlexBasis(100); n.styleSetFlexShrink(1); }, [](YGNode& n) { n.styleSetFlexBasis(200); n.styleSetFlexShrink(1); } },
            { { 0, 0, 50, 100 }, { 50, 0, 100, 100 } } },
        { "shrinkUsesContentBoxBasis", 100, 100, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetFlexBasis(100); n.styleSetFlexShrink(1); n.styleSetPadding(YGEdge::Left, 50); },
                [](YGNode& n) { n.styleSetFlexBasis(50); n.styleSetFlexShrink(1); } },
            { { 0, 0, 75, 100 }, { 75, 0, 25, 100 } } },
        { "flexShorthandGrowsFromZero", 300, 100, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetFlex(1); n.styleSetWidth(100); }, [](YGNode& n) { n.styleSetFlex(2); } },
            { { 0, 0, 100, 100 }, { 100, 0, 200, 100 } } },
        { "justifyFlexEnd", 100, 50, YGDirection::LTR, justify(YGJustify::FlexEnd), { size(20, 10), size(20, 10) }, { { 60, 0, 20, 10 }, { 80, 0, 20, 10 } } },
        { "justifyCenter", 100, 50, YGDirection::LTR, justify(YGJustify::Center), { size(20, 10), size(20, 10) }, { { 30, 0, 20, 10 }, { 50, 0, 20, 10 } } },
        { "justifySpaceBetween", 100, 50, YGDirection::LTR, justify(YGJustify::SpaceBetween), { size(20, 10), size(20, 10) }, { { 0, 0, 20, 10 }, { 80, 0, 20, 10 } } },
        { "justifySpaceAround", 100, 50, YGDirection::LTR, justify(YGJustify::SpaceAround), { size(20, 10), size(20, 10) }, { { 15, 0, 20, 10 }, { 65, 0, 20, 10 } } },
        { "justifySpaceEvenly", 100, 50, YGDirection::LTR, justify(YGJustify::SpaceEvenly), { size(20, 10), size(20, 10) }, { { 20, 0, 20, 10 }, { 60, 0, 20, 10 } } },
        { "spaceAroundOverflowStaysAtStart", 100, 50, YGDirection::LTR, justify(YGJustify::SpaceAround), { size(80, 10), size(80, 10) }, { { 0, 0, 80, 10 }, { 80, 0, 80, 10 } } },
        { "alignCenter", 100, 50, YGDirection::LTR, alignRow(YGAlign::Center), { size(20, 10) }, { { 0, 20, 20, 10 } } },
        { "alignFlexEnd", 100, 50, YGDirection::LTR, alignRow(YGAlign::FlexEnd), { size(20, 10) }, { { 0, 40, 20, 10 } } },
        { "alignStretch", 100, 50, YGDirection::LTR, alignRow(YGAlign::Stretch), { [](YGNode& n) { n.styleSetWidth(20); } }, { { 0, 0, 20, 50 } } },
        { "alignSelfOverridesItems", 100, 50, YGDirection::LTR, alignRow(YGAlign::Center),
            { [](YGNode& n) { n.styleSetWidth(20); n.styleSetHeight(10); n.styleSetAlignSelf(YGAlign::FlexEnd); } }, { { 0, 40, 20, 10 } } },
        { "autoMarginsCenter", 100, 50, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetWidth(20); n.styleSetHeight(10); n.styleSetMarginAuto(YGEdge::All); } }, { { 40, 20, 20, 10 } } },
        { "rowRightToLeft", 100, 50, YGDirection::RTL, row, { size(20, 10), size(30, 10) }, { { 80, 0, 20, 10 }, { 50, 0, 30, 10 } } },
        { "rowReverseRightToLeft", 100, 50, YGDirection::RTL, [](YGNode& n) { n.styleSetFlexDirection(YGFlexDirection::RowReverse); },
            { size(20, 10), size(30, 10) }, { { 0, 0, 20, 10 }, { 20, 0, 30, 10 } } },
        { "marginStartFollowsDirection", 100, 50, YGDirection::RTL, row,
            { [](YGNode& n) { n.styleSetWidth(20); n.styleSetMargin(YGEdge::Start, 5); n.styleSetMargin(YGEdge::Left, 7); } }, { { 75, 0, 20, 50 } } },
        { "columnGap", 100, 50, YGDirection::LTR, [](YGNode& n) { row(n); n.styleSetGap(YGGutter::Column, 10); }, { size(20, 10), size(20, 10) },
            { { 0, 0, 20, 10 }, { 30, 0, 20, 10 } } },
        { "wrapWithAlignContentCenter", 100, 100, YGDirection::LTR,
            [](YGNode& n) { row(n); n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetAlignContent(YGAlign::Center); },
            { size(60, 20), size(60, 20) }, { { 0, 30, 60, 20 }, { 0, 50, 60, 20 } } },
        { "wrapReverse", 100, 100, YGDirection::LTR, [](YGNode& n) { row(n); n.styleSetFlexWrap(YGWrap::WrapReverse); },
            { size(60, 20), size(60, 20) }, { { 0, 80, 60, 20 }, { 0, 60, 60, 20 } } },
        { "percentages", 200, 100, YGDirection::LTR, {},
            { [](YGNode& n) { n.styleSetWidthPercent(50); n.styleSetHeightPercent(30); n.styleSetPaddingPercent(YGEdge::Top, 10); } },
            { { 0, 0, 100, 30 } } },
        { "aspectRatioFromStretchedWidth", 200, 300, YGDirection::LTR, {}, { [](YGNode& n) { n.styleSetAspectRatio(2); } }, { { 0, 0, 200, 100 } } },
        { "displayNoneTakesNoSpace", 100, 50, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetWidth(20); n.styleSetDisplay(YGDisplay::None); }, [](YGNode& n) { n.styleSetWidth(20); } },
            { { 0, 0, 0, 0 }, { 0, 0, 20, 50 } } },
        { "absoluteBetweenInsets", 200, 100, YGDirection::LTR, [](YGNode& n) { n.styleSetBorder(YGEdge::All, 5); },
            { [](YGNode& n) {
                n.styleSetPositionType(YGPositionType::Absolute);
                for (YGEdge e : { YGEdge::Left, YGEdge::Top, YGEdge::Right, YGEdge::Bottom })
                    n.styleSetPosition(e, 10);
            } },
            { { 15, 15, 170, 70 } } },
        { "absoluteFromEndInsetsRightToLeft", 200, 100, YGDirection::RTL, {},
            { [](YGNode& n) { n.styleSetPositionType(YGPositionType::Absolute); n.styleSetWidth(30); n.styleSetHeight(10); n.styleSetPosition(YGEdge::Start, 10); n.styleSetPosition(YGEdge::Bottom, 5); } },
            { { 160, 85, 30, 10 } } },
        { "absoluteStaticPositionFollowsJustify", 200, 100, YGDirection::LTR, [](YGNode& n) { row(n); n.styleSetJustifyContent(YGJustify::Center); n.styleSetAlignItems(YGAlign::FlexEnd); },
            { [](YGNode& n) { n.styleSetPositionType(YGPositionType::Absolute); n.styleSetWidth(40); n.styleSetHeight(20); } },
            { { 80, 80, 40, 20 } } },
        // Overlapping insets leave an empty area at the top inset; align-self places the box
        // there without letting it start above the container.
        { "absoluteAlignedBetweenOverlappingInsets", 200, 100, YGDirection::LTR, {},
            { [](YGNode& n) {
                 n.styleSetPositionType(YGPositionType::Absolute);
                 n.styleSetPosition(YGEdge::Top, 60);
                 n.styleSetPosition(YGEdge::Bottom, 60);
                 n.styleSetHeight(150);
                 n.styleSetAlignSelf(YGAlign::Center);
             },
                [](YGNode& n) {
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetPosition(YGEdge::Top, 60);
                    n.styleSetPosition(YGEdge::Bottom, 60);
                    n.styleSetPadding(YGEdge::Top, 10);
                    n.styleSetAlignSelf(YGAlign::FlexEnd);
                } },
            { { 100, 0, 0, 150 }, { 200, 50, 0, 10 } } },
        // A box taller than the area between its insets: with align-self auto the top inset
        // wins; aligned, it is shifted back inside the container when it fits there, kept at
        // a negative top inset, and put at the top when it cannot fit.
        { "absoluteOverflowingItsInsets", 100, 100, YGDirection::LTR, {},
            { [](YGNode& n) { absoluteBetween(n, 50, 20, 60, YGAlign::Auto); }, [](YGNode& n) { absoluteBetween(n, 50, 20, 60, YGAlign::FlexStart); },
                [](YGNode& n) { absoluteBetween(n, -10, 20, 100, YGAlign::FlexEnd); }, [](YGNode& n) { absoluteBetween(n, 50, 20, 160, YGAlign::Center); } },
            { { 0, 50, 10, 60 }, { 0, 40, 10, 60 }, { 90, -10, 10, 100 }, { 45, 0, 10, 160 } } },
        // A size stretched between insets gives the other through the aspect ratio, and takes
        // that one's limits back through it; an auto margin takes what a negative area leaves,
        // and a negative margin widens a box in an area of no width.
        { "absoluteAspectRatioBetweenInsets", 360, 300, YGDirection::LTR, {},
            { [](YGNode& n) {
                 n.styleSetPositionType(YGPositionType::Absolute);
                 n.styleSetPosition(YGEdge::Left, 10);
                 n.styleSetPosition(YGEdge::Right, 10);
                 n.styleSetAspectRatio(2);
                 n.styleSetMaxHeight(100);
             },
                [](YGNode& n) {
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetPositionPercent(YGEdge::Top, 100);
                    n.styleSetPositionPercent(YGEdge::Bottom, 30);
                    n.styleSetAspectRatio(1);
                    n.styleSetMinWidth(50);
                },
                [](YGNode& n) {
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetPosition(YGEdge::Left, 320);
                    n.styleSetPosition(YGEdge::Right, 55);
                    n.styleSetMarginAuto(YGEdge::Left);
                    n.styleSetPadding(YGEdge::All, 4);
                },
                [](YGNode& n) {
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetPosition(YGEdge::Left, 200);
                    n.styleSetPosition(YGEdge::Right, 200);
                    n.styleSetMargin(YGEdge::Left, -3);
                } },
            { { 10, 0, 200, 100 }, { 0, 300, 50, 50 }, { 312, 0, 8, 8 }, { 197, 0, 3, 0 } } },
        // A height of the box's own gives its width through the ratio before insets do; a
        // minimum carried over through the ratio stays under the box's own maximum.
        { "absoluteAspectRatioOwnSizesFirst", 360, 250, YGDirection::LTR, {},
            { [](YGNode& n) {
                 n.styleSetPositionType(YGPositionType::Absolute);
                 n.styleSetPosition(YGEdge::Left, 9);
                 n.styleSetPosition(YGEdge::Right, 20);
                 n.styleSetHeight(60);
                 n.styleSetAspectRatio(2);
             },
                [](YGNode& n) { n.styleSetPositionType(YGPositionType::Absolute); n.styleSetMinHeight(110); n.styleSetMaxWidth(20); n.styleSetAspectRatio(2); } },
            { { 9, 0, 120, 60 }, { 0, 0, 20, 110 } } },
        // A percentage height without a definite base is not stretched: the ratio gives it.
        { "unresolvedPercentHeightDoesNotStretch", 200, YGUndefined, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetWidth(20); n.styleSetHeightPercent(30); n.styleSetAspectRatio(2); }, size(20, 50) },
            { { 0, 0, 20, 10 }, { 20, 0, 20, 50 } } },
        // An unbounded wrapping row is at least as wide as its widest item, even when the items'
        // bases sum to less: the growing item fills the rest.
        { "wrapMaxContentCoversWidestItem", YGUndefined, 100, YGDirection::LTR, [](YGNode& n) { row(n); n.styleSetFlexWrap(YGWrap::Wrap); },
            { [](YGNode& n) { n.styleSetFlexBasis(20); n.styleSetWidth(100); n.styleSetHeight(10); },
                [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeight(10); n.styleSetFlexGrow(1); } },
            { { 0, 0, 20, 10 }, { 20, 0, 80, 10 } } },
        // An unbounded row sizes to its items; the one stretched to the row's height takes the
        // width its aspect ratio gives.
        { "rowContentWidthFromStretchedAspectRatio", YGUndefined, 100, YGDirection::LTR, row,
            { [](YGNode& n) { n.styleSetAspectRatio(2); }, [](YGNode& n) { n.styleSetWidth(10); } },
            { { 0, 0, 200, 100 }, { 200, 0, 10, 100 } } },
        // An unbounded wrapping column breaks into columns at the height it is given and is as
        // wide as they are together.
        { "wrappedColumnsAtGivenHeight", YGUndefined, 100, YGDirection::LTR,
            [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetAlignContent(YGAlign::FlexEnd); },
            { size(30, 60), size(40, 60) }, { { 0, 0, 30, 60 }, { 30, 0, 40, 60 } } },
        // A minimum height carries over through the aspect ratio to a width found from content.
        { "aspectRatioCarriesMinHeightToWidth", 200, 100, YGDirection::LTR, {},
            { [](YGNode& n) { n.styleSetPositionType(YGPositionType::Absolute); n.styleSetMinHeight(50); n.styleSetAspectRatio(1); } },
            { { 0, 0, 50, 50 } } },
        // A box's height never falls below its padding; through an aspect ratio its content
        // width does not fall below what that height gives, in a column and in a row.
        { "aspectRatioWidthFromPaddingHeight", 200, 100, YGDirection::LTR, [](YGNode& n) { n.styleSetAlignItems(YGAlign::FlexStart); },
            { [](YGNode& n) { n.styleSetAspectRatio(2); n.styleSetPadding(YGEdge::Vertical, 10); } }, { { 0, 0, 40, 20 } } },
        { "aspectRatioBasisFromPaddingHeight", 200, 100, YGDirection::LTR, alignRow(YGAlign::FlexStart),
            { [](YGNode& n) { n.styleSetAspectRatio(3); n.styleSetBorder(YGEdge::Bottom, 8); } }, { { 0, 0, 24, 8 } } },
        { "relativeOffsets", 100, 100, YGDirection::LTR, {},
            { [](YGNode& n) { n.styleSetHeight(10); n.styleSetPosition(YGEdge::Left, 5); n.styleSetPosition(YGEdge::Bottom, 3); } },
            { { 5, -3, 100, 10 } } },
        // Left and right both set: the right-to-left container's direction lets right win and
        // puts an absolute box's overflow into its left auto margin, whatever the box's own
        // direction.
        { "overConstrainedInsetsFollowContainer", 400, 250, YGDirection::RTL, {},
            { [](YGNode& n) { n.styleSetDirection(YGDirection::LTR); n.styleSetPosition(YGEdge::Left, 10); n.styleSetPosition(YGEdge::Right, 60); },
                [](YGNode& n) {
                    n.styleSetDirection(YGDirection::LTR);
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetWidth(10);
                    n.styleSetPosition(YGEdge::Left, 10);
                    n.styleSetPosition(YGEdge::Right, 60);
                },
                [](YGNode& n) {
                    n.styleSetDirection(YGDirection::LTR);
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetWidth(500);
                    n.styleSetPosition(YGEdge::Left, 0);
                    n.styleSetPosition(YGEdge::Right, 0);
                    n.styleSetMarginAuto(YGEdge::Horizontal);
                } },
            { { -60, 0, 400, 0 }, { 330, 0, 10, 0 }, { -100, 0, 500, 0 } } },
        // Two auto vertical margins share the overflow of an area too small for the box.
        { "absoluteAutoMarginsShareOverflowDown", 200, 50, YGDirection::LTR, {},
            { [](YGNode& n) { absoluteBetween(n, 10, 10, 100, YGAlign::Auto); n.styleSetMarginAuto(YGEdge::Vertical); } },
            { { 0, -25, 10, 100 } } },
        // Stretched by insets, a box with an aspect ratio is at least what the other axis's
        // padding gives through it; an explicit align-self: stretch fixes the height first.
        { "absoluteAspectRatioPaddingFloorAndExplicitStretch", 400, 300, YGDirection::LTR, {},
            { [](YGNode& n) {
                 n.styleSetPositionType(YGPositionType::Absolute);
                 n.styleSetPosition(YGEdge::Left, 10);
                 n.styleSetPosition(YGEdge::Right, 390);
                 n.styleSetAspectRatio(2);
                 n.styleSetPadding(YGEdge::Top, 20);
             },
                [](YGNode& n) {
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetPosition(YGEdge::Top, 10);
                    n.styleSetPosition(YGEdge::Bottom, 290);
                    n.styleSetAspectRatio(0.25f);
                    n.styleSetPadding(YGEdge::Left, 20);
                },
                [](YGNode& n) {
                    n.styleSetPositionType(YGPositionType::Absolute);
                    n.styleSetPosition(YGEdge::Top, 60);
                    n.styleSetPosition(YGEdge::Bottom, 160);
                    n.styleSetAspectRatio(0.25f);
                    n.styleSetMinWidth(180);
                    n.styleSetAlignSelf(YGAlign::Stretch);
                } },
            { { 10, 0, 40, 20 }, { 0, 10, 20, 80 }, { 0, 60, 180, 80 } } },
        // In a wrapping column an item with an aspect ratio takes its flex base size from a width
        // its minimum height gives through the ratio, capped by its maximum width; the flexed
        // height then gives the width, and the line's.
        { "wrappedColumnRatioBaseFromMinHeight", 200, 300, YGDirection::LTR, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); },
            { [](YGNode& n) { n.styleSetHeight(30); n.styleSetFlexGrow(3); },
                [](YGNode& n) { n.styleSetFlexGrow(1); n.styleSetAspectRatio(2); n.styleSetMinHeight(50); } },
            { { 0, 0, 210, 195 }, { 0, 195, 210, 105 } } },
        { "wrappedColumnRatioBaseCappedByMaxWidth", 200, 300, YGDirection::LTR, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); },
            { [](YGNode& n) { n.styleSetHeight(30); n.styleSetFlexGrow(3); },
                [](YGNode& n) { n.styleSetFlexGrow(1); n.styleSetAspectRatio(2); n.styleSetMinHeight(50); n.styleSetMaxWidth(60); } },
            { { 0, 0, 60, 210 }, { 0, 210, 60, 90 } } },
        // A percentage minimum height gives no width for the base; it still bounds the height.
        { "wrappedColumnRatioBaseIgnoresPercentMinHeight", 225, 40, YGDirection::LTR,
            [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetAlignItems(YGAlign::FlexStart); },
            { [](YGNode& n) { n.styleSetFlexGrow(0.5f); n.styleSetAspectRatio(1.5f); n.styleSetMinHeightPercent(75); } },
            { { 0, 0, 45, 30 } } },
    };
}

TEST(FlexLayout, CoreAlgorithm)
{
    for (const TreeCase& c : coreCases()) {
        SCOPED_TRACE(c.name);
        LayoutTestTree tree;
        YGNode* root = tree.add(nullptr, c.root);
        std::vector<YGNode*> children;
        for (const auto& style : c.children)
            children.push_back(tree.add(root, style));
        root->calculateLayout(c.ownerWidth, c.ownerHeight, c.direction);
        ASSERT_EQ(children.size(), c.expected.size());
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(frameOf(*children[i]), c.expected[i]) << "child " << i;
    }
}

// A column item's width comes from its content once its flexed height is known: a percentage
// height below it resolves against that height, and an aspect ratio turns it into a width.
TEST(FlexLayout, ContentWidthUsesPercentHeightOfFlexedItem)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr);
    YGNode* item = tree.add(root, [](YGNode& n) { n.styleSetFlexGrow(2); n.styleSetMarginAuto(YGEdge::Right); });
    YGNode* leaf = tree.add(item, [](YGNode& n) { n.styleSetHeightPercent(20); n.styleSetAspectRatio(2); });
    root->calculateLayout(123.5f, 600, YGDirection::LTR);
    EXPECT_EQ(frameOf(*item), (Frame { 0, 0, 240, 600 }));
    EXPECT_EQ(frameOf(*leaf), (Frame { 0, 0, 240, 120 }));
}

// A wrapping row whose base is its own max-content width still offers its narrower min-content
// width to the row around it, which therefore fits the space it is given.
TEST(FlexLayout, ContentBasedBaseDoesNotHoldMinContentUp)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); });
    YGNode* outer = tree.add(root, [](YGNode& n) { n.styleSetFlexDirection(YGFlexDirection::RowReverse); });
    YGNode* inner = tree.add(outer, [](YGNode& n) {
        n.styleSetFlexDirection(YGFlexDirection::RowReverse);
        n.styleSetFlexWrap(YGWrap::Wrap);
        n.styleSetHeight(132);
    });
    tree.add(inner, [](YGNode& n) { n.styleSetWidth(43.5f); });
    tree.add(inner, [](YGNode& n) { n.styleSetWidth(113); n.styleSetFlexGrow(1); });
    root->calculateLayout(123.5f, 250.5f, YGDirection::LTR);
    EXPECT_EQ(frameOf(*outer), (Frame { 0, 0, 123.5f, 132 }));
    EXPECT_EQ(frameOf(*inner), (Frame { -33, 0, 156.5f, 132 }));
}

// A column whose height comes from its content does not flex its items: an item with a flex
// basis of a length keeps it as a definite height, a base for its children's percentages.
TEST(FlexLayout, DefiniteBasisInContentSizedColumnIsPercentBase)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, [](YGNode& n) { n.styleSetFlexDirection(YGFlexDirection::Row); n.styleSetAlignItems(YGAlign::FlexStart); });
    YGNode* column = tree.add(root);
    YGNode* item = tree.add(column, [](YGNode& n) { n.styleSetFlexBasis(80); });
    YGNode* leaf = tree.add(item, [](YGNode& n) { n.styleSetHeightPercent(75); });
    root->calculateLayout(123.5f, 400, YGDirection::LTR);
    EXPECT_EQ(frameOf(*leaf), (Frame { 0, 0, 0, 60 }));
}

// A wrapping column stretched to a definite height breaks into columns with its items'
// percentage heights resolved against that height.
TEST(FlexLayout, WrappedColumnsResolvePercentHeights)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, [](YGNode& n) { n.styleSetFlexDirection(YGFlexDirection::RowReverse); });
    YGNode* column = tree.add(root, [](YGNode& n) {
        n.styleSetFlexWrap(YGWrap::WrapReverse);
        n.styleSetGap(YGGutter::All, 4);
        n.styleSetMaxHeight(180);
    });
    tree.add(column, [](YGNode& n) { n.styleSetHeightPercent(50); });
    YGNode* second = tree.add(column);
    tree.add(second, [](YGNode& n) { n.styleSetMinWidth(120); n.styleSetAspectRatio(1); });
    root->calculateLayout(300, 300, YGDirection::LTR);
    EXPECT_EQ(frameOf(*column), (Frame { 176, 0, 124, 180 }));
}

// Deeper trees: each case builds its tree and names the node whose frame it checks.
struct NestedCase {
    const char* name;
    float ownerWidth, ownerHeight;
    std::function<YGNode*(LayoutTestTree&, YGNode* root)> build;
    Frame expected;
};

TEST(FlexLayout, NestedTrees)
{
    auto fixed = [](float w, float h) { return [=](YGNode& n) { n.styleSetWidth(w); n.styleSetHeight(h); }; };
    auto rowAtStart = [](YGNode& n) { row(n); n.styleSetAlignItems(YGAlign::FlexStart); };
    auto paddedStaticContainer = [](YGNode& n) { n.styleSetPadding(YGEdge::Left, 20); n.styleSetPadding(YGEdge::Right, 40); };
    // A wrapping row of two 150-point items: as wide as the area it is offered, from 150 to 300.
    auto absoluteWrappedRow = [&](LayoutTestTree& t, YGNode* parent) {
        YGNode* r = t.add(parent, [](YGNode& n) { row(n); n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetPositionType(YGPositionType::Absolute); });
        t.add(r, fixed(150, 10));
        t.add(r, fixed(150, 10));
        return r;
    };
    const NestedCase cases[] = {
        // A percentage minimum height resolves against the row's height once that is known,
        // although the item was measured before it was.
        { "percentMinHeightAfterRowHeightIsKnown", 200, 300,
            [&](LayoutTestTree& t, YGNode* root) {
                YGNode* r = t.add(root, [&](YGNode& n) { rowAtStart(n); n.styleSetMaxHeight(29); });
                t.add(r, fixed(20, 207));
                return t.add(r, [](YGNode& n) { n.styleSetWidth(20); n.styleSetMinHeightPercent(30); });
            },
            { 20, 0, 20, 8.7f } },
        // Measured for its flex base size, a wrapping column still breaks at its maximum height
        // and takes its longest line.
        { "wrappedColumnBreaksAtItsMaximum", 123.5f, 400,
            [&](LayoutTestTree& t, YGNode* root) {
                YGNode* c = t.add(root, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetMaxHeight(187); });
                t.add(c, fixed(0, 149));
                t.add(c, fixed(0, 94.5f));
                return c;
            },
            { 0, 0, 123.5f, 149 } },
        // A minimum above the maximum is where the column breaks: both items fit one column.
        { "wrappedColumnMinimumBeatsMaximum", 123.5f, 400,
            [&](LayoutTestTree& t, YGNode* root) {
                root->styleSetFlexDirection(YGFlexDirection::Row);
                root->styleSetAlignItems(YGAlign::FlexStart);
                YGNode* c = t.add(root, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetMinHeight(110); n.styleSetMaxHeight(12); });
                t.add(c, fixed(10, 50));
                return t.add(c, fixed(10, 50));
            },
            { 0, 50, 10, 50 } },
        // A percentage maximum height resolves against the owner while the width is found, so
        // the column breaks in two there: an absolute box and a row's item sized by content.
        { "wrappedColumnBreaksAtPercentMaximumWhenAbsolute", 123.5f, 300,
            [&](LayoutTestTree& t, YGNode* root) {
                YGNode* c = t.add(root, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetPositionType(YGPositionType::Absolute); n.styleSetMaxHeightPercent(30); });
                t.add(c, [](YGNode& n) { n.styleSetMargin(YGEdge::End, 18); n.styleSetMinHeight(143); });
                t.add(c, [](YGNode& n) { n.styleSetMargin(YGEdge::End, 5); });
                return c;
            },
            { 0, 0, 23, 90 } },
        { "wrappedColumnBreaksAtPercentMaximumInRow", 123.5f, 300,
            [&](LayoutTestTree& t, YGNode* root) {
                rowAtStart(*root);
                YGNode* c = t.add(root, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetMaxHeightPercent(30); });
                t.add(c, fixed(18, 143));
                t.add(c, fixed(5, 10));
                return c;
            },
            { 0, 0, 23, 90 } },
        // An item's auto width in a wrapping column fits its content into the line, which a
        // wider sibling made wider than the container.
        { "wrappedColumnItemFitsItsLine", 100, 400,
            [&](LayoutTestTree& t, YGNode* root) {
                root->styleSetFlexWrap(YGWrap::Wrap);
                t.add(root, fixed(110, 10));
                YGNode* r = t.add(root, [](YGNode& n) { row(n); n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetAlignSelf(YGAlign::FlexStart); });
                t.add(r, fixed(60, 10));
                t.add(r, fixed(60, 10));
                return r;
            },
            { 0, 10, 110, 20 } },
        // A content-sized column's measured height is no percentage base and no place to break
        // columns: the wrapping column stays one column.
        { "measuredHeightIsNoBreakPoint", 300, 300,
            [&](LayoutTestTree& t, YGNode* root) {
                rowAtStart(*root);
                YGNode* column = t.add(root);
                YGNode* c = t.add(column, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetAlignItems(YGAlign::FlexStart); });
                t.add(c, fixed(96, 45));
                t.add(c, [](YGNode& n) { n.styleSetWidth(10); n.styleSetFlexBasisPercent(20); n.styleSetMinHeightPercent(33); });
                return c;
            },
            { 0, 0, 96, 45 } },
        // A row of content width holds a wrapping column whose percentage height breaks it into
        // two columns of no width, apart by the gap.
        { "rowWidthFromWrappedColumnWithPercentHeight", 400, 400,
            [&](LayoutTestTree& t, YGNode* root) {
                root->styleSetAlignItems(YGAlign::FlexStart);
                YGNode* r = t.add(root, [](YGNode& n) { row(n); n.styleSetHeight(80); });
                YGNode* c = t.add(r, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetHeightPercent(50); n.styleSetGap(YGGutter::Column, 18); });
                t.add(c, fixed(0, 96));
                t.add(c, [](YGNode& n) { n.styleSetHeight(136); });
                return r;
            },
            { 0, 0, 18, 80 } },
        // The items of a wrapping row do not stretch to its height when its width is found.
        { "wrappedRowWidthIgnoresStretch", 300, 300,
            [&](LayoutTestTree& t, YGNode* root) {
                root->styleSetAlignItems(YGAlign::FlexStart);
                YGNode* r = t.add(root, [](YGNode& n) { row(n); n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetHeight(100); });
                t.add(r, [](YGNode& n) { n.styleSetWidth(8); n.styleSetMinHeightPercent(100); });
                t.add(r, [](YGNode& n) { n.styleSetAspectRatio(1); });
                return r;
            },
            { 0, 0, 8, 100 } },
        // A row's width follows its definite height through a stretched wrapping column that
        // breaks at it, and through stretched rows down to an item with an aspect ratio.
        { "rowWidthFromStretchedWrappedColumn", 250, 200,
            [&](LayoutTestTree& t, YGNode* root) {
                rowAtStart(*root);
                YGNode* r = t.add(root, [](YGNode& n) { row(n); n.styleSetHeight(65); });
                YGNode* c = t.add(r, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); });
                t.add(c, fixed(51, 193));
                t.add(c, fixed(76, 51));
                return r;
            },
            { 0, 0, 127, 65 } },
        { "rowWidthFromNestedStretchedAspectRatio", 250, 250.5f,
            [&](LayoutTestTree& t, YGNode* root) {
                row(*root);
                YGNode* outer = t.add(root, row);
                YGNode* inner = t.add(outer, [](YGNode& n) { n.styleSetFlexDirection(YGFlexDirection::RowReverse); });
                t.add(inner, [](YGNode& n) { n.styleSetFlexShrink(1); n.styleSetFlexBasis(43); n.styleSetAspectRatio(2); });
                return outer;
            },
            { 0, 0, 43, 250.5f } },
        // A height that a definite width gives through an aspect ratio is a percentage base,
        // though the column around it has no definite height.
        { "aspectRatioHeightIsPercentBase", 500, 600,
            [&](LayoutTestTree& t, YGNode* root) {
                YGNode* box = t.add(root, [](YGNode& n) { n.styleSetPositionType(YGPositionType::Absolute); n.styleSetWidth(70); });
                YGNode* r = t.add(box, [](YGNode& n) { row(n); n.styleSetWidth(128); n.styleSetHeightPercent(30); n.styleSetAspectRatio(1); });
                return t.add(r, [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeightPercent(25); });
            },
            { 0, 0, 10, 32 } },
        // In a wrapping column of no definite height, an item with an aspect ratio has a definite
        // height once flexed (its width is known, and the ratio ties the two): a percentage
        // height below it resolves against it.
        { "aspectRatioItemHeightIsPercentBaseInWrappedColumn", 250, 150,
            [&](LayoutTestTree& t, YGNode* root) {
                rowAtStart(*root);
                YGNode* c = t.add(root, [](YGNode& n) { n.styleSetFlexWrap(YGWrap::Wrap); n.styleSetMinHeight(30); });
                YGNode* item = t.add(c, [](YGNode& n) { n.styleSetFlexGrow(1); n.styleSetAspectRatio(1.5f); n.styleSetBorder(YGEdge::Top, 6); });
                return t.add(item, [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeightPercent(25); });
            },
            { 0, 6, 10, 6 } },
        // In a column of no definite height, a percentage basis that cannot resolve sizes the
        // item by content: its height is no percentage base, though the height property is set.
        { "unresolvedPercentBasisHeightIsNoPercentBase", 200, 200,
            [&](LayoutTestTree& t, YGNode* root) {
                rowAtStart(*root);
                YGNode* column = t.add(root);
                YGNode* item = t.add(column, [](YGNode& n) { n.styleSetFlexBasisPercent(25); n.styleSetHeight(90); });
                YGNode* percent = t.add(item, [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeightPercent(60); });
                t.add(item, fixed(10, 5));
                return percent;
            },
            { 0, 0, 10, 0 } },
        // An absolute box with no horizontal insets fits its content into what its static
        // position leaves of the containing block: from the content edge it is aligned to, to the
        // far edge, or centred on the content box; baseline follows the direction.
        { "absoluteStaticAreaFromStartEdge", 250, 100,
            [&](LayoutTestTree& t, YGNode* root) {
                paddedStaticContainer(*root);
                root->styleSetAlignItems(YGAlign::FlexStart);
                return absoluteWrappedRow(t, root);
            },
            { 20, 0, 230, 20 } },
        { "absoluteStaticAreaToEndEdge", 250, 100,
            [&](LayoutTestTree& t, YGNode* root) {
                paddedStaticContainer(*root);
                row(*root);
                root->styleSetJustifyContent(YGJustify::FlexEnd);
                return absoluteWrappedRow(t, root);
            },
            { 0, 0, 210, 20 } },
        { "absoluteStaticAreaCentred", 250, 100,
            [&](LayoutTestTree& t, YGNode* root) {
                paddedStaticContainer(*root);
                root->styleSetPadding(YGEdge::Left, 100);
                root->styleSetPadding(YGEdge::Right, 0);
                root->styleSetAlignItems(YGAlign::Center);
                return absoluteWrappedRow(t, root);
            },
            { 100, 0, 150, 20 } },
        { "absoluteStaticAreaBaselineRightToLeft", 250, 100,
            [&](LayoutTestTree& t, YGNode* root) {
                paddedStaticContainer(*root);
                root->styleSetDirection(YGDirection::RTL);
                root->styleSetAlignItems(YGAlign::Baseline);
                return absoluteWrappedRow(t, root);
            },
            { 0, 0, 210, 20 } },
    };
    for (const NestedCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutTestTree tree;
        YGNode* root = tree.add(nullptr);
        YGNode* checked = c.build(tree, root);
        root->calculateLayout(c.ownerWidth, c.ownerHeight, YGDirection::LTR);
        Frame f = frameOf(*checked);
        EXPECT_NEAR(f.left, c.expected.left, 1e-3) << f;
        EXPECT_NEAR(f.top, c.expected.top, 1e-3) << f;
        EXPECT_NEAR(f.width, c.expected.width, 1e-3) << f;
        EXPECT_NEAR(f.height, c.expected.height, 1e-3) << f;
    }
}

TEST(FlexLayout, RootFillsOwnerOrTakesContent)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, [](YGNode& n) { row(n); n.styleSetMargin(YGEdge::Left, 10); n.styleSetMaxHeight(50); });
    tree.add(root, [](YGNode& n) { n.styleSetWidth(30); n.styleSetHeight(80); });
    tree.add(root, [](YGNode& n) { n.styleSetWidth(40); n.styleSetHeight(20); });
    root->calculateLayout(300, 200, YGDirection::LTR);
    EXPECT_EQ(frameOf(*root), (Frame { 10, 0, 290, 50 }));
    root->calculateLayout(YGUndefined, YGUndefined, YGDirection::LTR);
    EXPECT_EQ(frameOf(*root), (Frame { 10, 0, 70, 50 }));
}

// A measure function that records how it was asked and answers a fixed intrinsic size the way
// the shadow tree's intrinsic-size leaves do.
struct MeasureProbe {
    YGSize intrinsic { 100, 20 };
    std::vector<std::pair<YGMeasureMode, YGMeasureMode>> modes;
    std::vector<std::pair<float, float>> offered;
};

YGSize probeMeasure(YGNode* node, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    auto* probe = static_cast<MeasureProbe*>(node->context());
    probe->modes.emplace_back(widthMode, heightMode);
    probe->offered.emplace_back(width, height);
    auto axis = [](float content, float offered, YGMeasureMode mode) {
        return mode == YGMeasureMode::Exactly ? offered : mode == YGMeasureMode::AtMost ? std::min(offered, content)
                                                                                        : content;
    };
    return { axis(probe->intrinsic.width, width, widthMode), axis(probe->intrinsic.height, height, heightMode) };
}

TEST(FlexLayout, MeasureModes)
{
    struct Case {
        const char* name;
        LayoutTestTree::Style container;
        float ownerWidth;
        YGMeasureMode expectedWidthMode;
        float expectedOfferedWidth;
        Frame expectedFrame;
    };
    const Case cases[] = {
        // Stretched across a column: the width is imposed.
        { "exactly", [](YGNode& n) { n.styleSetPadding(YGEdge::Left, 10); }, 60, YGMeasureMode::Exactly, 50, { 10, 0, 50, 20 } },
        // Not stretched: fit the content into the available width.
        { "atMost", [](YGNode& n) { n.styleSetAlignItems(YGAlign::FlexStart); }, 60, YGMeasureMode::AtMost, 60, { 0, 0, 60, 20 } },
        { "atMostRoomy", [](YGNode& n) { n.styleSetAlignItems(YGAlign::Center); }, 300, YGMeasureMode::AtMost, 300, { 100, 0, 100, 20 } },
        // Along an unbounded row: the content's own size.
        { "undefined", [](YGNode& n) { row(n); n.styleSetAlignItems(YGAlign::FlexStart); }, YGUndefined, YGMeasureMode::Undefined, YGUndefined, { 0, 0, 100, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutTestTree tree;
        MeasureProbe probe;
        YGNode* root = tree.add(nullptr, c.container);
        YGNode* leaf = tree.add(root);
        leaf->setContext(&probe);
        leaf->setMeasureFunc(probeMeasure);
        root->calculateLayout(c.ownerWidth, YGUndefined, YGDirection::LTR);
        ASSERT_FALSE(probe.modes.empty());
        bool sawExpected = false;
        for (size_t i = 0; i < probe.modes.size(); ++i) {
            if (probe.modes[i].first == c.expectedWidthMode
                && (std::isnan(c.expectedOfferedWidth) ? std::isnan(probe.offered[i].first) : probe.offered[i].first == c.expectedOfferedWidth))
                sawExpected = true;
        }
        EXPECT_TRUE(sawExpected);
        EXPECT_EQ(frameOf(*leaf), c.expectedFrame);
    }
}

TEST(FlexLayout, MeasuredLeafWithExactWidthIsAskedForItsHeightOnly)
{
    LayoutTestTree tree;
    MeasureProbe probe;
    YGNode* root = tree.add(nullptr);
    YGNode* leaf = tree.add(root, [](YGNode& n) { n.styleSetWidth(40); });
    leaf->setContext(&probe);
    leaf->setMeasureFunc(probeMeasure);
    root->calculateLayout(200, 200, YGDirection::LTR);
    ASSERT_FALSE(probe.modes.empty());
    for (const auto& [widthMode, heightMode] : probe.modes) {
        EXPECT_EQ(widthMode, YGMeasureMode::Exactly);
        EXPECT_EQ(heightMode, YGMeasureMode::Undefined);
    }
    EXPECT_EQ(frameOf(*leaf), (Frame { 0, 0, 40, 20 }));
}

float baselineAtTwoThirds(YGNode*, float, float height)
{
    return height * 2 / 3;
}

TEST(FlexLayout, BaselineAlignment)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, [](YGNode& n) { row(n); n.styleSetAlignItems(YGAlign::Baseline); });
    YGNode* small = tree.add(root, [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeight(30); });
    small->setBaselineFunc(baselineAtTwoThirds); // Baseline 20.
    YGNode* tall = tree.add(root, [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeight(60); n.styleSetMargin(YGEdge::Top, 5); });
    tall->setBaselineFunc(baselineAtTwoThirds); // Baseline 40, 45 below the line's top with its margin.
    // A container takes its baseline from its first item.
    YGNode* nested = tree.add(root, [](YGNode& n) { n.styleSetWidth(10); n.styleSetPadding(YGEdge::Top, 4); });
    YGNode* inner = tree.add(nested, [](YGNode& n) { n.styleSetHeight(15); });
    inner->setBaselineFunc(baselineAtTwoThirds); // Baseline 10, so 14 in `nested`.
    // Without a baseline function a box's baseline is its bottom edge.
    YGNode* plain = tree.add(root, [](YGNode& n) { n.styleSetWidth(10); n.styleSetHeight(25); });
    root->calculateLayout(200, YGUndefined, YGDirection::LTR);
    EXPECT_EQ(frameOf(*small), (Frame { 0, 25, 10, 30 }));
    EXPECT_EQ(frameOf(*tall), (Frame { 10, 5, 10, 60 }));
    EXPECT_EQ(frameOf(*nested), (Frame { 20, 31, 10, 19 }));
    EXPECT_EQ(frameOf(*plain), (Frame { 30, 20, 10, 25 }));
    EXPECT_EQ(root->layoutHeight(), 65);
}

TEST(FlexLayout, RoundingKeepsSiblingsAbuttingAndSizesClose)
{
    for (float scale : { 2.f, 3.f }) {
        SCOPED_TRACE(scale);
        LayoutTestTree tree;
        tree.config().setPointScaleFactor(scale);
        YGNode* root = tree.add(nullptr, [](YGNode& n) { row(n); n.styleSetPadding(YGEdge::Left, 0.3f); });
        std::vector<YGNode*> items;
        for (int i = 0; i < 7; ++i) {
            YGNode* item = tree.add(root, [](YGNode& n) { n.styleSetFlexGrow(1); });
            tree.add(item, [](YGNode& n) { n.styleSetFlexGrow(1); n.styleSetMargin(YGEdge::Left, 0.4f); });
            items.push_back(item);
        }
        root->calculateLayout(100.1f, 50, YGDirection::LTR);
        float unrounded = (100.1f - 0.3f) / 7;
        for (size_t i = 0; i < items.size(); ++i) {
            const YGNode& item = *items[i];
            // Every edge is on the grid (up to float noise: a third of a point has no exact float).
            auto onGrid = [&](float v) { EXPECT_NEAR(std::round(v * scale), v * scale, 1e-3); };
            onGrid(item.layoutLeft());
            onGrid(item.layoutWidth());
            // No size strays a pixel or more from its exact value.
            EXPECT_LT(std::abs(item.layoutWidth() - unrounded), 1 / scale);
            if (i + 1 < items.size()) {
                EXPECT_FLOAT_EQ(item.layoutLeft() + item.layoutWidth(), items[i + 1]->layoutLeft());
            }
            const YGNode& child = *item.child(0);
            onGrid(child.layoutLeft());
            onGrid(child.layoutWidth());
            EXPECT_LE(child.layoutLeft() + child.layoutWidth(), item.layoutWidth());
        }
        EXPECT_FLOAT_EQ(items.back()->layoutLeft() + items.back()->layoutWidth(), root->layoutWidth());
    }
}

TEST(FlexLayout, RoundingIsOffAtScaleZero)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, row);
    YGNode* a = tree.add(root, [](YGNode& n) { n.styleSetFlexGrow(1); });
    tree.add(root, [](YGNode& n) { n.styleSetFlexGrow(2); });
    root->calculateLayout(100, 10, YGDirection::LTR);
    EXPECT_FLOAT_EQ(a->layoutWidth(), 100.f / 3);
}

// Flex factors and sizes near the float limit overflow the products the flexible lengths are
// found from; the loop that resolves them must still end, with every size finite. Before the
// loop was bounded these cases never returned (CTest's time-out ends such a run).
TEST(FlexLayout, HugeFlexFactorsEndWithFiniteSizes)
{
    struct Case {
        const char* name;
        std::vector<LayoutTestTree::Style> children;
        std::vector<float> expectedWidths;
    };
    const Case cases[] = {
        { "hugeShrink", { [](YGNode& n) { n.styleSetFlexShrink(1e37f); n.styleSetWidth(500); } }, { 100 } },
        { "hugeGrow", { [](YGNode& n) { n.styleSetFlexGrow(1e37f); n.styleSetWidth(5); } }, { 100 } },
        { "growFactorsSumPastFloat",
            { [](YGNode& n) { n.styleSetFlexGrow(3e38f); n.styleSetWidth(5); }, [](YGNode& n) { n.styleSetFlexGrow(3e38f); n.styleSetWidth(5); } },
            { 50, 50 } },
        { "shrinkWithClampedNeighbour",
            { [](YGNode& n) { n.styleSetFlexShrink(1e37f); n.styleSetWidth(500); n.styleSetMinWidth(30); },
                [](YGNode& n) { n.styleSetFlexShrink(1); n.styleSetWidth(50); } },
            { 50, 50 } },
        { "basesSumPastFloat",
            { [](YGNode& n) { n.styleSetFlexShrink(1); n.styleSetWidth(3e38f); }, [](YGNode& n) { n.styleSetFlexShrink(1); n.styleSetWidth(3e38f); } },
            { NAN, NAN } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutTestTree tree;
        YGNode* root = tree.add(nullptr, row);
        std::vector<YGNode*> children;
        for (const auto& style : c.children)
            children.push_back(tree.add(root, style));
        root->calculateLayout(100, 100, YGDirection::LTR);
        for (size_t i = 0; i < children.size(); ++i) {
            Frame f = frameOf(*children[i]);
            EXPECT_TRUE(std::isfinite(f.left) && std::isfinite(f.width)) << "child " << i << " " << f;
            // NaN marks a width that float precision cannot pin down; finite is all that holds.
            if (!std::isnan(c.expectedWidths[i])) {
                EXPECT_FLOAT_EQ(f.width, c.expectedWidths[i]) << "child " << i;
            }
        }
    }
}

// A measure function answering an infinite width counts as the largest finite one: the row still
// ends with finite sizes.
TEST(FlexLayout, InfiniteMeasuredWidthStaysFinite)
{
    LayoutTestTree tree;
    YGNode* root = tree.add(nullptr, row);
    YGNode* leaf = tree.add(root, [](YGNode& n) { n.styleSetFlexShrink(1); });
    leaf->setMeasureFunc([](YGNode*, float, YGMeasureMode, float, YGMeasureMode) { return YGSize { INFINITY, 10 }; });
    root->calculateLayout(100, 100, YGDirection::LTR);
    EXPECT_TRUE(std::isfinite(leaf->layoutWidth())) << frameOf(*leaf);
    EXPECT_LE(leaf->layoutWidth(), 100);
}

TEST(FlexLayout, LegacyStretchFillsBoundedCrossSize)
{
    for (bool legacy : { false, true }) {
        SCOPED_TRACE(legacy);
        LayoutTestTree tree;
        tree.config().setUseLegacyStretchBehaviour(legacy);
        YGNode* root = tree.add(nullptr, [](YGNode& n) { n.styleSetAlignItems(YGAlign::FlexStart); });
        YGNode* column = tree.add(root);
        YGNode* item = tree.add(column, [](YGNode& n) { n.styleSetHeight(10); n.styleSetMinWidth(30); });
        root->calculateLayout(200, 100, YGDirection::LTR);
        float expected = legacy ? 200 : 30;
        EXPECT_EQ(column->layoutWidth(), expected);
        EXPECT_EQ(item->layoutWidth(), expected);
    }
}

TEST(YGNode, StructuralMisuseIsRejected)
{
    LayoutTestTree tree;
    YGNode* a = tree.add(nullptr);
    YGNode* b = tree.add(nullptr);
    YGNode* child = tree.add(a);
    EXPECT_THROW(b->insertChild(child, 0), std::invalid_argument);
    YGNode* leaf = tree.add(nullptr);
    leaf->setMeasureFunc(probeMeasure);
    EXPECT_THROW(leaf->insertChild(b, 0), std::invalid_argument);
    EXPECT_THROW(a->setMeasureFunc(probeMeasure), std::invalid_argument);
    a->removeChild(child);
    EXPECT_NO_THROW(b->insertChild(child, 0));
    EXPECT_EQ(child->owner(), b);
}

// Edge values live apart from the node; a clone must get its own copy, not share or drop it.
TEST(YGNode, CloneOwnsItsEdgeValues)
{
    LayoutTestTree tree;
    YGNode* plain = tree.add(nullptr);
    YGNode* styled = tree.add(nullptr, [](YGNode& n) {
        n.styleSetMargin(YGEdge::Left, 5);
        n.styleSetPaddingPercent(YGEdge::Top, 10);
        n.styleSetBorder(YGEdge::Right, 2);
        n.styleSetPosition(YGEdge::Start, 3);
    });
    std::unique_ptr<YGNode> plainCopy = plain->cloneTree();
    EXPECT_EQ(plainCopy->styleMargin(YGEdge::Left).unit, YGUnit::Undefined);
    EXPECT_TRUE(std::isnan(plainCopy->styleBorder(YGEdge::All)));

    std::unique_ptr<YGNode> copy = styled->cloneTree();
    EXPECT_EQ(copy->styleMargin(YGEdge::Left), YGValue::point(5));
    EXPECT_EQ(copy->stylePadding(YGEdge::Top), YGValue::percent(10));
    EXPECT_EQ(copy->styleBorder(YGEdge::Right), 2);
    EXPECT_EQ(copy->stylePosition(YGEdge::Start), YGValue::point(3));
    copy->styleSetMargin(YGEdge::Left, 7);
    plainCopy->styleSetMargin(YGEdge::Left, 1);
    EXPECT_EQ(styled->styleMargin(YGEdge::Left), YGValue::point(5));
    EXPECT_EQ(plain->styleMargin(YGEdge::Left).unit, YGUnit::Undefined);

    // The copy lays out with its own values.
    copy->calculateLayout(100, 100, YGDirection::LTR);
    styled->calculateLayout(100, 100, YGDirection::LTR);
    EXPECT_EQ(copy->layoutMargin(YGEdge::Left), 7);
    EXPECT_EQ(styled->layoutMargin(YGEdge::Left), 5);
    EXPECT_EQ(styled->layoutPadding(YGEdge::Top), 10);
}

} // namespace
} // namespace zephra
