/*
 * Checks DrawingRaster against the vector path it stands in for. A nine-slice paint is compared
 * with a replayed vector reference. Equal drawings share one cached raster, and the target's
 * bounds limit every write. Cases the raster cannot draw exactly return false and leave the pixels
 * untouched. Canvas shares one pixel buffer between a Cairo surface (for painting and reading) and
 * a pixman image (for DrawingRaster). Each test makes its own DrawingRaster, so cache counts start
 * from zero.
 */
#include "platform/graphics/DrawingRaster.h"

#include "platform/graphics/CairoDrawing.h"
#include "platform/graphics/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <numbers>

namespace zephra {
namespace {

// Every case's bounds times its scale stays inside this: tall at scale 2 reaches (5 + 50) * 2 =
// 110 pixels.
constexpr int kSize = 120;

struct Canvas {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    pixman_image_t* pixels = nullptr;
    Canvas()
    {
        cairo_t* cr = cairo_create(surface);
        // An opaque grey backdrop, so both a missing paint and an unwanted one change a pixel.
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Flushes before pixman reaches the buffer behind Cairo.
        cairo_surface_flush(surface);
        // Writes made through this image bypass Cairo, so tests mark the surface dirty before
        // reading it.
        pixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
            cairo_image_surface_get_stride(surface));
    }
    ~Canvas()
    {
        // The image is released before the surface that owns its buffer.
        pixman_image_unref(pixels);
        cairo_surface_destroy(surface);
    }
    uint32_t at(int x, int y) const { return testing::pixelAt(surface, x, y); }
};

// A stretchable border image as views make them: an 11 x 11 point canvas, a rounded green
// background under a blue ring with a thicker left side, caps of 5 points and one point between.
std::shared_ptr<const DrawingContents> borderImage(ZPRRGBA background = { 0, 1, 0, 1 })
{
    const CGRect outline { 0, 0, 11, 11 };
    const CornerRadiiSizes outer { { 4, 4 }, { 4, 4 }, { 4, 4 }, { 4, 4 } };
    const CornerRadiiSizes inner { { 1, 3 }, { 3, 3 }, { 1, 3 }, { 3, 3 } };
    std::vector<DrawingStep> steps {
        DrawingFill { Path::roundedRect(outline, outer), background },
        DrawingClip { Path::roundedRect(outline, outer), Path::roundedRect({ 3, 1, 7, 9 }, inner) },
        DrawingFill { Path::roundedRect(outline, outer), { 0, 0, 1, 1 } },
    };
    return std::make_shared<DrawingContents>(CGSize { 11, 11 }, 1, false, UIEdgeInsets { 5, 5, 5, 5 }, std::move(steps));
}

constexpr CGRect kCenter { 5.0 / 11, 5.0 / 11, 1.0 / 11, 1.0 / 11 };

// The reference: the drawing replayed as vectors in nine slices, then faded as one picture (the
// ring covers the background inside it whatever the alpha).
void paintVector(Canvas& canvas, const DrawingContents& drawing, const CGRect& bounds, const CGAffineTransform& t, double alpha)
{
    cairo_t* cr = cairo_create(canvas.surface);
    setPaintQuality(cr);
    // Cairo's matrix fields xx, yx, xy, yy, x0, y0 take a, b, c, d, tx, ty in that order.
    cairo_matrix_t m { t.a, t.b, t.c, t.d, t.tx, t.ty };
    cairo_transform(cr, &m);
    // Fading the whole group once avoids fading each step, which would let the green show through
    // the half-transparent blue ring.
    cairo_push_group(cr);
    drawNineSlice(cr, drawing.size(), kCenter, bounds, [&](cairo_t* context) { replayDrawing(context, drawing.steps(), 1); });
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_destroy(cr);
    cairo_surface_flush(canvas.surface);
}

TEST(DrawingRaster, StretchedRasterMatchesTheVectorDrawing)
{
    struct Case {
        const char* name;
        CGRect bounds;
        double scale;
        double alpha;
    };
    // At scale 1 the raster is 11 pixels with caps of 5, so wide stretches one source column over
    // 80 - 5 - 5 = 70. Exactly the caps at scale 3 has a 33-pixel raster with cap edges lround(15)
    // and lround(18). This leaves 30 - 15 - 15 = 0 pixels to stretch, so the middle cell is
    // skipped but not refused.
    const Case cases[] = {
        { "wide", { 10, 10, 80, 20 }, 1, 1 },
        { "tall at scale 2", { 5, 5, 12, 50 }, 2, 1 },
        { "exactly the caps", { 20, 20, 10, 10 }, 3, 1 },
        { "faded at scale 3", { 1, 2, 30, 20 }, 3, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drawing = borderImage();
        // Equal scales and no rotation, the only transforms paint accepts.
        const CGAffineTransform toSurface { c.scale, 0, 0, c.scale, 0, 0 };
        Canvas reference, canvas;
        paintVector(reference, *drawing, c.bounds, toSurface, c.alpha);
        DrawingRaster raster;
        // The target covers the whole canvas, so no cell is clipped.
        ASSERT_TRUE(raster.paint({ canvas.pixels, 0, 0, kSize, kSize }, drawing, kCenter, c.bounds, toSurface, c.alpha));
        // pixman wrote the pixels without Cairo knowing; this makes Cairo reread them.
        cairo_surface_mark_dirty(canvas.surface);
        // The reference's cells meet on antialiased edges; the raster's on whole pixels.
        EXPECT_EQ(testing::countMismatches(canvas.surface, reference.surface, kSize, kSize, 8), 0);
    }
}

TEST(DrawingRaster, OneRasterServesEqualDrawingsAndTheClipHolds)
{
    DrawingRaster raster;
    Canvas canvas;
    // Read before any paint, for comparison with a pixel that must stay untouched.
    const uint32_t backdrop = canvas.at(0, 0);
    const CGAffineTransform identity { 1, 0, 0, 1, 0, 0 };
    // Two views with equal drawings of their own, and one with another colour.
    ASSERT_TRUE(raster.paint({ canvas.pixels, 0, 0, kSize, kSize }, borderImage(), kCenter, { 0, 0, 40, 20 }, identity, 1));
    // A separate drawing of equal value: Key equality compares the whole contents when the
    // pointers differ, so the cached raster is reused.
    ASSERT_TRUE(raster.paint({ canvas.pixels, 0, 0, kSize, kSize }, borderImage(), kCenter, { 0, 30, 60, 20 }, identity, 1));
    EXPECT_EQ(raster.cachedRastersForTesting(), 1u);
    // Clipped to the left half of the view: nothing lands right of it.
    ASSERT_TRUE(raster.paint({ canvas.pixels, 0, 60, 30, kSize }, borderImage({ 1, 0, 0, 1 }), kCenter, { 0, 60, 60, 20 }, identity, 1));
    // A different fill colour changes the hash, so the red drawing gets its own raster.
    EXPECT_EQ(raster.cachedRastersForTesting(), 2u);
    cairo_surface_mark_dirty(canvas.surface);
    // (20, 70) lies in both stretching cells of the third view. It samples source pixel (5, 5),
    // which lies inside the ring's inner rectangle, so the red background shows.
    EXPECT_EQ(canvas.at(20, 70), 0xffff0000u);
    // Inside the view but right of the target's x1 of 30, so the backdrop remains.
    EXPECT_EQ(canvas.at(40, 70), backdrop);
    // The middle of the second view, showing its green background.
    EXPECT_EQ(canvas.at(30, 40), 0xff00ff00u);
}

TEST(DrawingRaster, RefusesWhatItCannotDrawExactly)
{
    DrawingRaster raster;
    Canvas canvas;
    const DirectTarget target { canvas.pixels, 0, 0, kSize, kSize };
    const auto drawing = borderImage();
    const double turn = std::numbers::pi / 6;
    // A 30-degree turn makes b nonzero, which paint rejects.
    const CGAffineTransform rotated { std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 50, 0 };
    EXPECT_FALSE(raster.paint(target, drawing, kCenter, { 0, 0, 40, 20 }, rotated, 1));
    EXPECT_FALSE(raster.paint(target, drawing, kCenter, { 0, 0, 40, 20 }, { 2, 0, 0, 1, 0, 0 }, 1)) << "unequal scales";
    // 8 points leave 8 - 5 - 5 = -2 for the middle, so cellsAlong refuses.
    EXPECT_FALSE(raster.paint(target, drawing, kCenter, { 0, 0, 8, 20 }, { 1, 0, 0, 1, 0, 0 }, 1)) << "narrower than its caps";
    // A drawing as large as a big view is not rasterised.
    auto large = std::make_shared<DrawingContents>(CGSize { 400, 400 }, 1, false, std::nullopt,
        std::vector<DrawingStep> { DrawingFill { Path::rect({ 0, 0, 400, 400 }), { 1, 0, 0, 1 } } });
    // 400 x 400 pixels is far above kMaximumRasterPixels (128 * 128 = 16384).
    EXPECT_FALSE(raster.paint(target, large, { 0, 0, 1, 1 }, { 0, 0, 400, 400 }, { 1, 0, 0, 1, 0, 0 }, 1));
    // Every refusal comes before a raster is made, so nothing is cached.
    EXPECT_EQ(raster.cachedRastersForTesting(), 0u);
    cairo_surface_mark_dirty(canvas.surface);
    EXPECT_EQ(canvas.at(10, 10), canvas.at(0, 0)) << "a refusal draws nothing";
}

} // namespace
} // namespace zephra
