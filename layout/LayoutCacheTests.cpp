/*
 * Checks that layout caching redoes only what an edit touches. Marking a node dirty flags it and
 * its ancestors only; a clean tree or an unchanged constraint triggers no measure calls;
 * hasNewLayout is set only on nodes whose frames moved; an edited tree lays out like one built
 * fresh; and measureSize returns sizes without altering live frames, flags or ownership. Each test
 * builds a Grid: a 300-wide row of three growing columns, each with a 20-high leaf above a leaf
 * measured by countingMeasure.
 */
#include "layout/LayoutTestTree.h"
#include "layout/YGNode.h"

#include <gtest/gtest.h>

#include <vector>

namespace zephra {
namespace {

// Shared by every test and never reset between them, so tests zero it before the step they check.
int s_measureCalls = 0;

YGSize countingMeasure(YGNode*, float width, YGMeasureMode widthMode, float, YGMeasureMode)
{
    ++s_measureCalls;
    // An exact width is echoed back, so a stretched leaf fills its 100-wide column; otherwise 50,
    // which gives three leaves their 150 max-content sum.
    return { widthMode == YGMeasureMode::Exactly ? width : 50.f, 10.f };
}

// A row of columns; each column holds a fixed leaf and a measured leaf.
struct Grid {
    LayoutTestTree tree;
    YGNode* root;
    std::vector<YGNode*> columns;
    std::vector<YGNode*> fixedLeaves;
    std::vector<YGNode*> measuredLeaves;

    Grid()
    {
        root = tree.add(nullptr, [](YGNode& n) { n.styleSetFlexDirection(YGFlexDirection::Row); });
        for (int i = 0; i < 3; ++i) {
            // Three columns of equal grow share the 300 width, 100 each.
            YGNode* column = tree.add(root, [](YGNode& n) { n.styleSetFlexGrow(1); });
            fixedLeaves.push_back(tree.add(column, [](YGNode& n) { n.styleSetHeight(20); }));
            YGNode* measured = tree.add(column);
            measured->setMeasureFunc(countingMeasure);
            measuredLeaves.push_back(measured);
            columns.push_back(column);
        }
    }

    void layOut() { root->calculateLayout(300, YGUndefined, YGDirection::LTR); }

    // Order is root, then each column followed by its fixed and measured leaf; the
    // edit-versus-fresh test pairs nodes index by index on this order.
    std::vector<YGNode*> all() const
    {
        std::vector<YGNode*> nodes { root };
        for (size_t i = 0; i < columns.size(); ++i)
            nodes.insert(nodes.end(), { columns[i], fixedLeaves[i], measuredLeaves[i] });
        return nodes;
    }

    void clearNewLayoutFlags()
    {
        for (YGNode* node : all())
            node->setHasNewLayout(false);
    }
};

TEST(LayoutCache, DirtyMarksAncestorsOnly)
{
    Grid grid;
    grid.layOut();
    for (YGNode* node : grid.all())
        EXPECT_FALSE(node->isDirty());
    grid.fixedLeaves[1]->markDirty();
    EXPECT_TRUE(grid.fixedLeaves[1]->isDirty());
    EXPECT_TRUE(grid.columns[1]->isDirty());
    EXPECT_TRUE(grid.root->isDirty());
    EXPECT_FALSE(grid.columns[0]->isDirty());
    EXPECT_FALSE(grid.measuredLeaves[1]->isDirty());
    // A setter that does not change the value leaves the tree clean.
    grid.layOut();
    // 20 is the height set in the constructor, so no value changes.
    grid.fixedLeaves[0]->styleSetHeight(20);
    EXPECT_FALSE(grid.root->isDirty());
}

TEST(LayoutCache, CleanTreeIsNotMeasuredAgain)
{
    Grid grid;
    grid.layOut();
    EXPECT_GT(s_measureCalls, 0);
    s_measureCalls = 0;
    grid.layOut();
    EXPECT_EQ(s_measureCalls, 0);
    // A change that leaves the measured leaves' constraints alone still needs no measuring.
    grid.fixedLeaves[0]->styleSetHeight(30);
    grid.layOut();
    EXPECT_EQ(s_measureCalls, 0);
    EXPECT_EQ(grid.measuredLeaves[0]->layoutTop(), 30);
    // Dirtying a measured leaf measures that leaf again.
    grid.measuredLeaves[2]->markDirty();
    grid.layOut();
    EXPECT_GT(s_measureCalls, 0);
}

TEST(LayoutCache, HasNewLayoutFollowsChanges)
{
    Grid grid;
    grid.layOut();
    for (YGNode* node : grid.all())
        EXPECT_TRUE(node->hasNewLayout());
    grid.clearNewLayoutFlags();
    grid.layOut();
    for (YGNode* node : grid.all())
        EXPECT_FALSE(node->hasNewLayout());

    // Growing one fixed leaf changes its column and moves its sibling; other columns stay.
    grid.fixedLeaves[1]->styleSetHeight(40);
    grid.layOut();
    EXPECT_TRUE(grid.root->hasNewLayout());
    EXPECT_TRUE(grid.columns[1]->hasNewLayout());
    EXPECT_TRUE(grid.fixedLeaves[1]->hasNewLayout());
    EXPECT_TRUE(grid.measuredLeaves[1]->hasNewLayout());
    EXPECT_FALSE(grid.fixedLeaves[0]->hasNewLayout());
    EXPECT_FALSE(grid.measuredLeaves[2]->hasNewLayout());
    // Top 40 sits below the 40-high leaf, width 100 is the column's share, and height 10 comes
    // from countingMeasure.
    EXPECT_EQ(frameOf(*grid.measuredLeaves[1]), (Frame { 0, 40, 100, 10 }));
}

TEST(LayoutCache, ResultsMatchAFreshLayoutAfterEdits)
{
    Grid edited;
    edited.layOut();
    // The first two edits are laid out, then the grow is edited again, so the cached results from
    // the middle layout must not leak into the final one.
    edited.columns[0]->styleSetFlexGrow(2);
    edited.fixedLeaves[2]->styleSetMargin(YGEdge::Top, 7);
    edited.layOut();
    edited.columns[0]->styleSetFlexGrow(3);
    edited.layOut();

    Grid fresh;
    fresh.columns[0]->styleSetFlexGrow(3);
    fresh.fixedLeaves[2]->styleSetMargin(YGEdge::Top, 7);
    fresh.layOut();
    std::vector<YGNode*> a = edited.all(), b = fresh.all();
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(frameOf(*a[i]), frameOf(*b[i])) << "node " << i;
}

TEST(LayoutCache, MeasureSizeLeavesLiveResultsUntouched)
{
    Grid grid;
    grid.layOut();
    grid.clearNewLayoutFlags();
    std::vector<Frame> before;
    for (YGNode* node : grid.all())
        before.push_back(frameOf(*node));

    // Height 30 is the 20-high leaf plus the measured leaf's 10.
    YGSize fitted = grid.root->measureSize(0, 120, 0, YGUndefined, YGDirection::LTR);
    EXPECT_EQ(fitted.width, 120);
    EXPECT_EQ(fitted.height, 30);
    YGSize unbounded = grid.root->measureSize(0, YGUndefined, 0, YGUndefined, YGDirection::LTR);
    EXPECT_EQ(unbounded.width, 150); // Three measured leaves of 50.
    // The 400 and 100 passed here exceed the content's 150 by 30, and the result takes them.
    YGSize floored = grid.root->measureSize(400, YGUndefined, 100, YGUndefined, YGDirection::LTR);
    EXPECT_EQ(floored.width, 400);
    EXPECT_EQ(floored.height, 100);

    // Live frames, hasNewLayout, dirty flags and ownership must all be as before, since
    // measureSize ran after the flags were cleared.
    std::vector<YGNode*> nodes = grid.all();
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(frameOf(*nodes[i]), before[i]) << "node " << i;
        EXPECT_FALSE(nodes[i]->hasNewLayout()) << "node " << i;
        EXPECT_FALSE(nodes[i]->isDirty()) << "node " << i;
    }
    EXPECT_EQ(grid.root->owner(), nullptr);
    for (YGNode* column : grid.columns)
        EXPECT_EQ(column->owner(), grid.root);
}

} // namespace
} // namespace zephra
