/*
 * Tests that ViewPainter repaints only the pixels a frame changed. The PainterDamage fixture
 * builds a white 100 x 100 point root with four red 10 x 10 tiles at x = 10, 30, 50 and 70 and
 * paints it once at scale 2. Each tile therefore covers 20 x 20 pixels from x = 20 + 40 i, and
 * every later frame starts from a painted picture. The tests check the rectangle a paint reports
 * and, through a sentinel fill, the pixels it really wrote. Further tests cover the shadow blur
 * cache, absurd view sizes and scales that leave the painter without a surface.
 */
#include "tests/render/PixelProbe.h"

#include "Zephra/Views/ZPRView.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zephra {
namespace {

constexpr ZPRRGBA kWhite { 1, 1, 1, 1 };
constexpr ZPRRGBA kRed { 1, 0, 0, 1 };
constexpr ZPRRGBA kBlue { 0, 0, 1, 1 };

// Returns the view unattached; the caller adds it where it belongs.
std::shared_ptr<View> coloured(CGRect frame, ZPRRGBA colour)
{
    auto view = View::make(frame);
    view->setBackgroundColor(ZPRColor(colour));
    return view;
}

// The repainted rectangle must cover the view's pixels and stay within one pixel around them.
void expectCoversTightly(const PixelRect& painted, const PixelRect& view)
{
    EXPECT_LE(painted.x, view.x);
    EXPECT_LE(painted.y, view.y);
    EXPECT_GE(painted.x + painted.width, view.x + view.width);
    EXPECT_GE(painted.y + painted.height, view.y + view.height);
    // The lower bounds allow a one-pixel margin: a view at pixel x 100 may be repainted from 99,
    // but not from 98.
    EXPECT_GE(painted.x, view.x - 1);
    EXPECT_GE(painted.y, view.y - 1);
    EXPECT_LE(painted.x + painted.width, view.x + view.width + 1);
    EXPECT_LE(painted.y + painted.height, view.y + view.height + 1);
}

class PainterDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = coloured({ 0, 0, 100, 100 }, kWhite);
        for (int i = 0; i < 4; ++i) {
            auto tile = coloured({ 10.0 + 20 * i, 10, 10, 10 }, kRed);
            root->addSubview(tile);
            tiles.push_back(tile);
        }
        PaintResult first = painter.paintFrame(*root);
        // 100 x 100 points at scale 2 is a 200 x 200 pixel surface, all of it painted the first
        // time.
        EXPECT_EQ(first.paintedPixels(), 200u * 200u);
    }

    std::shared_ptr<View> root;
    std::vector<std::shared_ptr<View>> tiles;
    ViewPainter painter { { 100, 100 }, 2 };
};

TEST_F(PainterDamage, UnchangedFramePaintsNothing)
{
    EXPECT_EQ(painter.paintFrame(*root).paintedPixels(), 0u);
    // Setting values a view already has is no change either.
    tiles[1]->setBackgroundColor(ZPRColor(kRed));
    // Tile 1 is already at x = 10 + 20 * 1 = 30.
    tiles[1]->setFrame({ 30, 10, 10, 10 });
    EXPECT_EQ(painter.paintFrame(*root).paintedPixels(), 0u);
}

TEST_F(PainterDamage, OneViewChangePaintsOnlyItsRectangle)
{
    tiles[2]->setBackgroundColor(ZPRColor(kBlue));
    PaintResult result = painter.paintFrame(*root);
    // Tile 2 sits at x = 50 points, which is 100 pixels, and is 20 pixels wide.
    expectCoversTightly(result.painted, { 100, 20, 20, 20 });
    EXPECT_EQ(pixelOf(painter, 110, 30), kBluePixel);
    // The neighbouring tile 1 keeps its red.
    EXPECT_EQ(pixelOf(painter, 30, 30), kRedPixel);
    // The change is consumed by one paint, so the next frame paints nothing.
    EXPECT_EQ(painter.paintFrame(*root).paintedPixels(), 0u);
}

// Counts the pixels a frame really wrote, whatever the painter reports: the surface is filled with a
// colour no view has, and every pixel no longer of that colour was painted.
TEST_F(PainterDamage, SentinelShowsWhichPixelsAFrameWrote)
{
    constexpr ZPRRGBA kSentinel { 1, 0, 1, 1 };
    // The pixel word pixelAt gives for kSentinel's colour; any other value was written by a view.
    const uint32_t sentinel = 0xffff00ff;
    auto writtenPixels = [&](PixelRect& box) {
        // Counts pixels that differ from the sentinel and returns their bounding box through box;
        // starting x0, y0 at the size and x1, y1 at -1 lets the first written pixel set all four,
        // and a frame that writes nothing yields an empty box.
        int count = 0, x0 = painter.pixelWidth(), y0 = painter.pixelHeight(), x1 = -1, y1 = -1;
        for (int y = 0; y < painter.pixelHeight(); ++y) {
            for (int x = 0; x < painter.pixelWidth(); ++x) {
                if (painter.pixelAt(x, y) == sentinel)
                    continue;
                ++count;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
        box = count ? PixelRect { x0, y0, x1 - x0 + 1, y1 - y0 + 1 } : PixelRect {};
        return count;
    };

    PixelRect box;
    // Filled after the fixture's paint, so an unchanged frame must leave every pixel as the
    // sentinel.
    painter.clear(kSentinel);
    ASSERT_EQ(writtenPixels(box), 0);
    painter.paintFrame(*root);
    EXPECT_EQ(writtenPixels(box), 0);

    tiles[3]->setBackgroundColor(ZPRColor(kBlue));
    painter.paintFrame(*root);
    const int written = writtenPixels(box);
    // The tile's 20 x 20 pixels, and at most the one-pixel ring kept for antialiased edges.
    EXPECT_GE(written, 20 * 20);
    EXPECT_LE(written, 22 * 22);
    // A count equal to the box area means no sentinel pixel is left inside the box.
    EXPECT_EQ(written, box.width * box.height) << "the written pixels form one rectangle";
    // Tile 3 sits at 70 points, so 140 pixels.
    expectCoversTightly(box, { 140, 20, 20, 20 });
}

TEST_F(PainterDamage, MovedRemovedAndHiddenViewsRepaintTheirOldPlace)
{
    tiles[0]->setFrame({ 10, 50, 10, 10 });
    PaintResult moved = painter.paintFrame(*root);
    // The old place spans pixel rows 20 to 40 and the new one 100 to 120, so the repaint covers
    // their union, 100 rows high.
    expectCoversTightly(moved.painted, { 20, 20, 20, 100 });
    EXPECT_EQ(pixelOf(painter, 30, 30), kWhitePixel);
    EXPECT_EQ(pixelOf(painter, 30, 110), kRedPixel);

    tiles[1]->removeFromSuperview();
    // The removed tile 1 leaves pixels 60 to 80 to be painted white.
    expectCoversTightly(painter.paintFrame(*root).painted, { 60, 20, 20, 20 });
    EXPECT_EQ(pixelOf(painter, 70, 30), kWhitePixel);

    tiles[3]->setHidden(true);
    expectCoversTightly(painter.paintFrame(*root).painted, { 140, 20, 20, 20 });
    EXPECT_EQ(pixelOf(painter, 150, 30), kWhitePixel);
    // Tile 2 beside the hidden tile stays red.
    EXPECT_EQ(pixelOf(painter, 110, 30), kRedPixel);
}

TEST_F(PainterDamage, ParentChangeRepaintsChildrenOutsideIt)
{
    // A child hanging outside its parent fades with it.
    auto child = coloured({ 0, 30, 10, 10 }, kBlue);
    // The child at (0, 30) in tile 0 lands at points (10, 40), outside the tile's 10 x 10 bounds.
    tiles[0]->addSubview(child);
    painter.paintFrame(*root);
    ASSERT_EQ(pixelOf(painter, 30, 90), kBluePixel);
    tiles[0]->setAlpha(0.5);
    PaintResult result = painter.paintFrame(*root);
    // The union of the tile (pixel rows 20 to 40) and its child (rows 80 to 100).
    expectCoversTightly(result.painted, { 20, 20, 20, 80 });
    // Blue at half alpha over white gives a red channel near 128.
    EXPECT_NEAR(pixelOf(painter, 30, 90).r, 128, 2);
}

TEST(PainterShadowCache, BlurIsKeptUntilItsInputsChange)
{
    auto root = coloured({ 0, 0, 100, 100 }, kWhite);
    auto card = coloured({ 20, 20, 40, 40 }, kWhite);
    card->layer().setShadowOpacity(1);
    card->layer().setShadowRadius(6);
    card->layer().setShadowPath(Path::rect({ 0, 0, 40, 40 }));
    card->layer().setShadowOffset({ 0, 6 });
    root->addSubview(card);
    auto neighbour = coloured({ 70, 70, 10, 10 }, kRed);
    root->addSubview(neighbour);
    ViewPainter painter({ 100, 100 }, 1);
    painter.paintFrame(*root);
    // Only the pointer's identity is compared later.
    const LayerRenderCache* blurred = card->layer().renderCache();
    ASSERT_NE(blurred, nullptr);

    // Repainting over the shadow (a neighbour changed, the card moved or changed colour) reuses it.
    neighbour->setFrame({ 50, 50, 30, 30 });
    // Moves the card from x 20 to 25 without changing its size.
    card->setCenter({ 45, 40 });
    card->layer().setShadowColor(kBlue);
    painter.paintFrame(*root);
    EXPECT_EQ(card->layer().renderCache(), blurred);
    // Pixel (45, 63) is below the card (y 20 to 60) but inside its shadow pushed 6 down, so it
    // shows the new blue shadow colour though the blur was reused.
    EXPECT_GT(pixelOf(painter, 45, 63).b, pixelOf(painter, 45, 63).r + 40);

    card->layer().setShadowRadius(2);
    painter.paintFrame(*root);
    // A new radius changes the blur itself, so a different cache object replaces the old one.
    EXPECT_NE(card->layer().renderCache(), blurred);
}

TEST(PainterLimits, RefusesUnusableFramesAndKeepsHugeViewsCheap)
{
    auto root = coloured({ 0, 0, 100, 100 }, kWhite);
    auto infinite = coloured({ 0, 0, 10, 10 }, kRed);
    infinite->setBounds({ 0, 0, INFINITY, 10 });
    root->addSubview(infinite);
    auto absurd = coloured({ 0, 0, 1e9, 1e9 }, kRed);
    root->addSubview(absurd);
    // A view far larger than the window with a dashed border and a blurred shadow.
    auto huge = ZPRView::make({ -10000, 50, 20000, 20000 });
    huge->setBackgroundColor(ZPRColor(kBlue));
    huge->setBorderWidth(3);
    huge->setBorderColor(kRed);
    huge->setBorderStyle(ZPRBorderStyle::Dashed);
    huge->layer().setShadowOpacity(1);
    huge->layer().setShadowRadius(10);
    root->addSubview(huge);
    root->addSubview(coloured({ 10, 10, 10, 10 }, kRed));

    ViewPainter painter({ 100, 100 }, 1);
    painter.paintFrame(*root);
    EXPECT_EQ(pixelOf(painter, 15, 15), kRedPixel);
    // (40, 30) lies inside the 1e9 red view, so white there shows that view was left out.
    EXPECT_EQ(pixelOf(painter, 40, 30), kWhitePixel);
    // The huge view starts at y 50 and covers the window's whole width, so (50, 80) is its blue
    // background.
    EXPECT_EQ(pixelOf(painter, 50, 80), kBluePixel);
    // Row 51 lies within the 3-point top border.
    EXPECT_EQ(pixelOf(painter, 50, 51), kRedPixel);
}

TEST(PainterLimits, UnusableSurfaceIsEmpty)
{
    // Zero, negative, NaN, infinite, and 1e9, which would make a side of 1e11 pixels.
    for (double scale : { 0.0, -1.0, double(NAN), double(INFINITY), 1e9 }) {
        ViewPainter painter({ 100, 100 }, scale);
        EXPECT_EQ(painter.surface(), nullptr) << scale;
        auto root = coloured({ 0, 0, 10, 10 }, kRed);
        EXPECT_EQ(painter.paintFrame(*root).paintedPixels(), 0u);
        // With no surface, writePNG returns an error message rather than nullopt.
        EXPECT_NE(painter.writePNG("/tmp/never.png"), std::nullopt);
    }
}

} // namespace
} // namespace zephra
