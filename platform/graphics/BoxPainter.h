#pragma once

// Paints a layer's background and border when the layer lies square on the pixel grid (its
// transform to the surface only scales, equally on both axes, and moves). Such a box is drawn in
// surface pixels: a plain rectangle as a rectangle fill, a rounded one by compositing its colour
// through a coverage mask. The masks (the rounded rectangle's area, or the ring between it and its
// inner outline) depend only on the geometry in pixels, never on colour, so one mask serves every
// view of that size; they are kept in a cost-limited cache. The origin is rounded to a quarter pixel
// (an edge moves by at most an eighth of a pixel), which lets views on different pixel offsets
// share masks. Boxes larger than kMaximumMaskPixels are drawn as vector paths instead, so no mask
// grows with a large view.
//
// Threading: the thread that owns the painter (main queue).

#include "platform/foundation/Cache.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef union pixman_image pixman_image_t;

namespace zephra {

// A box in surface pixels.
struct PixelBox {
    CGRect rect;
    double cornerRadius = 0;
    double borderWidth = 0;
};

// A box's place on the surface, when transform (layer bounds to surface pixels) keeps it square on
// the grid; none otherwise (rotation, skew, unequal scales, a mirror).
std::optional<PixelBox> pixelBoxOf(const CGRect& bounds, double cornerRadius, double borderWidth, const CGAffineTransform& toSurface);

// The surface's own pixels, for boxes written straight into them. Only valid while nothing but
// this rectangle clips the drawing: no group is open and no ancestor clips to a shape.
struct DirectTarget {
    pixman_image_t* image = nullptr;
    int x0 = 0; // The clip rectangle, in surface pixels (x1 and y1 exclusive).
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

class BoxPainter {
public:
    static constexpr int kMaximumMaskPixels = 256 * 256;

    BoxPainter();
    ~BoxPainter();
    BoxPainter(const BoxPainter&) = delete;
    BoxPainter& operator=(const BoxPainter&) = delete;

    // Fills the rounded rectangle with colour × alpha. The context's clip applies; its matrix is
    // left as it was. Given a direct target, a masked box is written into it instead: only the
    // rows and columns holding the corners and edges go through the mask, the inside is a plain
    // fill (or, for a ring, left alone).
    void paintBackground(cairo_t*, const DirectTarget*, const PixelBox&, const ZPRRGBA& colour, double alpha);
    // Fills the ring between the rounded rectangle and its outline inset by the border width.
    void paintBorder(cairo_t*, const DirectTarget*, const PixelBox&, const ZPRRGBA& colour, double alpha);

    size_t cachedMasksForTesting() const { return m_masks.count(); }

private:
    enum class Part : uint8_t { Area, Ring };
    struct MaskKey {
        Part part;
        uint8_t phaseX; // Quarter pixels past the mask's origin.
        uint8_t phaseY;
        int32_t width; // Sixty-fourths of a pixel, as are the rest.
        int32_t height;
        int32_t radius;
        int32_t border;
        friend bool operator==(const MaskKey&, const MaskKey&) = default;
    };
    struct MaskKeyHash {
        size_t operator()(const MaskKey&) const;
    };
    struct Mask;

    void paint(cairo_t*, const DirectTarget*, Part, const PixelBox&, const ZPRRGBA&, double alpha);
    std::shared_ptr<const Mask> mask(const MaskKey&);
    static void compositeDirect(const DirectTarget&, const MaskKey&, const Mask&, int originX, int originY, const ZPRRGBA&,
        double alpha);

    Cache<MaskKey, std::shared_ptr<const Mask>, MaskKeyHash> m_masks;
};

// The painter's outline of a box: one radius at every corner, clamped to half the shorter side,
// and for the ring the inner outline inset by the width (clamped the same way) with the radius
// reduced by it. Shared by the vector and the mask routes so both draw one shape.
void appendBoxArea(cairo_t*, const CGRect&, double radius);
void appendBoxRing(cairo_t*, const CGRect&, double radius, double width);

} // namespace zephra
