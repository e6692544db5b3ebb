/*
 * Checks BoxPainter's routes against Cairo filling the same outlines: through Cairo paths,
 * straight into the pixels in two calls, and in one pass. Each test paints a reference with
 * appendBoxArea and appendBoxRing on one 64×64 Canvas and the painter on another, then counts
 * pixels that differ by more than 2 in any channel. The direct routes wrap the canvas's pixel
 * memory in a pixman image. Each surface is flushed before those writes and marked dirty after, so
 * Cairo and the painter each see what the other wrote.
 */
#include "platform/graphics/BoxPainter.h"

#include "platform/graphics/CairoDrawing.h"
#include "platform/graphics/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>

namespace zephra {
namespace {

constexpr int kSize = 64;

struct Canvas {
    // ARGB32 is premultiplied, as PremultipliedPixel is.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = nullptr;
    Canvas()
    {
        // A grey backdrop, so that over-painting and missed pixels both show.
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        // Uses the same tolerance and antialiasing as the painter's masks, so the references
        // rasterise alike.
        setPaintQuality(cr);
        // Drawn in points at scale 2, as the painter does: the boxes' matrix is not theirs to keep.
        cairo_scale(cr, 2, 2);
    }
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    uint32_t at(int x, int y) const { return testing::pixelAt(surface, x, y); }
};

// Cairo passes no DirectTarget. Direct paints the background and the border in two calls, so each
// composites with the other colour set to 0. DirectOnePass paints both in one call.
enum class Route { Cairo, Direct, DirectOnePass };

struct BoxCase {
    const char* name;
    PixelBox box;
    ZPRRGBA colour;
    double alpha;
};

// Boxes on quarter pixels (where the cached coverage is exact), round and square, borders thin and
// wider than half the box, see-through colours; each painted by Cairo and straight into the pixels
// (background and border one after the other, or both in one pass) must match the same outline
// filled as a path.
TEST(BoxPainter, MaskedBoxesMatchTheirPaths)
{
    // Radius 40 on a 20×12 box clamps to 6. Border 9 on 20×12 fills the whole box with ring. With
    // radius 0 the "square" case takes the vector route even when a direct target is given.
    const BoxCase cases[] = {
        { "round, whole pixels", { { 4, 4, 40, 30 }, 8, 2 }, { 1, 0, 0, 1 }, 1 },
        { "round, quarter offsets", { { 4.25, 6.75, 40.5, 30.25 }, 8, 3 }, { 0, 0, 1, 1 }, 1 },
        { "radius past half the side", { { 10.5, 10.5, 20, 12 }, 40, 1.5 }, { 0, 1, 0, 1 }, 1 },
        { "border past half the side", { { 8, 8, 20, 12 }, 5, 9 }, { 1, 0, 1, 1 }, 1 },
        { "border wider than radius", { { 3.5, 3.25, 50, 40 }, 4, 10 }, { 0, 0, 0, 1 }, 1 },
        { "see-through", { { 2, 2, 56, 56 }, 20, 6 }, { 1, 0.5, 0, 0.5 }, 0.6 },
        { "tiny", { { 30.75, 30.25, 3, 2.5 }, 1, 0.5 }, { 0, 0.3, 1, 1 }, 1 },
        { "square", { { 5.5, 5.5, 30, 20 }, 0, 2 }, { 1, 1, 0, 1 }, 1 },
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas reference;
        // The references are drawn in pixels, as PixelBox is, while the painter's canvas keeps
        // scale 2 so a painter that used the matrix would miss.
        cairo_identity_matrix(reference.cr);
        setSourceColor(reference.cr, c.colour, c.alpha);
        appendBoxArea(reference.cr, c.box.rect, c.box.cornerRadius);
        cairo_fill(reference.cr);
        cairo_new_path(reference.cr);
        // The border colour is derived from the background, so the ring always differs from it; it
        // must match the border built for the painter.
        setSourceColor(reference.cr, ZPRRGBA { 1 - c.colour.red, 1 - c.colour.green, 1, 1 }, c.alpha);
        appendBoxRing(reference.cr, c.box.rect, c.box.cornerRadius, c.box.borderWidth);
        cairo_set_fill_rule(reference.cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(reference.cr);
        cairo_surface_flush(reference.surface);

        // Each route gets a new painter and canvas, so no coverage cached by one route serves
        // another.
        for (Route route : { Route::Cairo, Route::Direct, Route::DirectOnePass }) {
            SCOPED_TRACE(route == Route::Cairo ? "through Cairo" : route == Route::Direct ? "straight into the pixels" : "in one pass");
            BoxPainter painter;
            Canvas canvas;
            cairo_surface_flush(canvas.surface);
            pixman_image_t* pixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize,
                reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(canvas.surface)), cairo_image_surface_get_stride(canvas.surface));
            const DirectTarget target { pixels, 0, 0, kSize, kSize };
            const DirectTarget* direct = route == Route::Cairo ? nullptr : &target;
            const ZPRRGBA border { 1 - c.colour.red, 1 - c.colour.green, 1, 1 };
            if (route == Route::DirectOnePass) {
                painter.paint(canvas.cr, direct, c.box, &c.colour, &border, c.alpha);
            } else {
                painter.paintBackground(canvas.cr, direct, c.box, c.colour, c.alpha);
                painter.paintBorder(canvas.cr, direct, c.box, border, c.alpha);
            }
            // The pixman image only wraps the canvas's memory; unref leaves the surface's pixels
            // alone.
            pixman_image_unref(pixels);
            cairo_surface_mark_dirty(canvas.surface);
            cairo_matrix_t matrix;
            cairo_get_matrix(canvas.cr, &matrix);
            // xx still 2 shows the painter put back the scale set up in Canvas.
            EXPECT_EQ(matrix.xx, 2) << "the context's matrix is left as it was";

            EXPECT_EQ(testing::countMismatches(canvas.surface, reference.surface, kSize, kSize, 2), 0);
        }
    }
}

TEST(BoxPainter, OnePassBlendsOverWhateverLiesUnderTheEdge)
{
    // Stripes of three colours, opaque and see-through, under a box whose edges and corners cross
    // them: every blended pixel must use its own backdrop, as Cairo filling the outlines does.
    const PixelBox box { { 6.5, 5.25, 47, 41.5 }, 11, 3 };
    const ZPRRGBA background { 0.2, 0.6, 0.9, 0.8 }, border { 0.9, 0.1, 0.3, 1 };
    Canvas reference, canvas;
    for (Canvas* c : { &reference, &canvas }) {
        cairo_save(c->cr);
        cairo_identity_matrix(c->cr);
        // Every third column is filled, red on odd columns and at 0.4 opacity on multiples of 9,
        // and each following row is blue, so edge pixels have differing backdrops.
        for (int stripe = 0; stripe < kSize; stripe += 3) {
            cairo_rectangle(c->cr, stripe, 0, 1, kSize);
            cairo_set_source_rgba(c->cr, stripe % 2 ? 1 : 0, 0.5, 0, stripe % 9 ? 1 : 0.4);
            cairo_fill(c->cr);
            cairo_rectangle(c->cr, 0, stripe + 1, kSize, 1);
            cairo_set_source_rgba(c->cr, 0, 0, 1, 1);
            cairo_fill(c->cr);
        }
        cairo_restore(c->cr);
        cairo_surface_flush(c->surface);
    }
    cairo_identity_matrix(reference.cr);
    // Opacity 1 here, but the background's own alpha 0.8 leaves it see-through over the stripes.
    setSourceColor(reference.cr, background, 1);
    appendBoxArea(reference.cr, box.rect, box.cornerRadius);
    cairo_fill(reference.cr);
    setSourceColor(reference.cr, border, 1);
    appendBoxRing(reference.cr, box.rect, box.cornerRadius, box.borderWidth);
    cairo_set_fill_rule(reference.cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(reference.cr);
    cairo_surface_flush(reference.surface);

    BoxPainter painter;
    pixman_image_t* pixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize,
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(canvas.surface)), cairo_image_surface_get_stride(canvas.surface));
    const DirectTarget target { pixels, 0, 0, kSize, kSize };
    painter.paint(canvas.cr, &target, box, &background, &border, 1);
    pixman_image_unref(pixels);
    cairo_surface_mark_dirty(canvas.surface);

    EXPECT_EQ(testing::countMismatches(canvas.surface, reference.surface, kSize, kSize, 2), 0);
    // Background and border in one call need a single coverage for their one key.
    EXPECT_EQ(painter.cachedCoveragesForTesting(), 1u);
}

TEST(BoxPainter, DirectBoxesKeepToTheClipRectangle)
{
    // The clip cuts through a corner, an edge and the inside; Cairo clipped to the same rectangle
    // paints the same pixels.
    const PixelBox box { { 4, 4, 50, 50 }, 12, 4 };
    const int x0 = 10, y0 = 2, x1 = 30, y1 = 40;
    Canvas reference, canvas;
    // Read before painting, so it is the grey backdrop.
    const uint32_t backdrop = canvas.at(0, 0);
    {
        BoxPainter painter;
        cairo_matrix_t points;
        // The clip is set in pixels, then the scale-2 matrix is put back for the painter.
        cairo_get_matrix(reference.cr, &points);
        cairo_identity_matrix(reference.cr);
        cairo_rectangle(reference.cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(reference.cr);
        cairo_set_matrix(reference.cr, &points);
        painter.paintBackground(reference.cr, nullptr, box, ZPRRGBA { 1, 0, 0, 1 }, 1);
        painter.paintBorder(reference.cr, nullptr, box, ZPRRGBA { 0, 0, 1, 1 }, 1);
        cairo_surface_flush(reference.surface);
    }
    {
        BoxPainter painter;
        cairo_surface_flush(canvas.surface);
        pixman_image_t* pixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize,
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(canvas.surface)), cairo_image_surface_get_stride(canvas.surface));
        const DirectTarget target { pixels, x0, y0, x1, y1 };
        painter.paintBackground(canvas.cr, &target, box, ZPRRGBA { 1, 0, 0, 1 }, 1);
        painter.paintBorder(canvas.cr, &target, box, ZPRRGBA { 0, 0, 1, 1 }, 1);
        pixman_image_unref(pixels);
        cairo_surface_mark_dirty(canvas.surface);
    }
    int painted = 0, mismatches = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            painted += canvas.at(x, y) != backdrop;
            mismatches += testing::largestChannelDifference(canvas.at(x, y), reference.at(x, y)) > 2;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The clip is 20×38 = 760 pixels; more than 600 painted shows it did not block the whole box.
    EXPECT_GT(painted, 600);
    // x1 is exclusive, so column 30 stays bare.
    EXPECT_EQ(canvas.at(x1, 20), backdrop);
    // (20,20) lies inside the inner outline from 8 to 50, so it takes opaque red.
    EXPECT_EQ(canvas.at(20, 20), 0xffff0000u);
    // (20,5) lies in the top border band (y 4 to 8), clear of the corner arcs that end at x 16, so
    // it is opaque blue.
    EXPECT_EQ(canvas.at(20, 5), 0xff0000ffu);
}

} // namespace
} // namespace zephra
