#pragma once

// Paints a layer's background and border when the layer lies square on the pixel grid (its
// transform to the surface only scales, equally on both axes, and moves). Such a box is drawn in
// surface pixels. Written straight into the surface (nothing but a rectangle clips), a rounded box
// goes down in one pass from its coverage runs (BoxCoverage): plain fills of its background and
// border colours, blending only the antialiased edge pixels. The runs depend only on the geometry
// in pixels, never on colour, so one serves every view of that size; they are kept in a
// cost-limited cache. The origin is rounded to a quarter pixel (an edge moves by at most an eighth
// of a pixel), which lets views on different pixel offsets share them. A plain rectangle, a box
// under a shaped clip or a faded group, and a box larger than kMaximumMaskPixels are drawn as
// vector paths instead, so nothing cached grows with a large view.
//
// Threading: the thread that owns the painter (main queue).

#include "platform/foundation/Cache.h"
#include "platform/graphics/BoxCoverage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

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

    // Fills the rounded rectangle with background × alpha, then the ring between it and its outline
    // inset by the border width with border × alpha; either colour may be absent. The context's
    // clip applies; its matrix is left as it was. Given a direct target, the box is written into
    // it instead.
    void paint(cairo_t*, const DirectTarget*, const PixelBox&, const ZPRRGBA* background, const ZPRRGBA* border, double alpha);
    void paintBackground(cairo_t* cr, const DirectTarget* direct, const PixelBox& box, const ZPRRGBA& colour, double alpha)
    {
        paint(cr, direct, box, &colour, nullptr, alpha);
    }
    void paintBorder(cairo_t* cr, const DirectTarget* direct, const PixelBox& box, const ZPRRGBA& colour, double alpha)
    {
        paint(cr, direct, box, nullptr, &colour, alpha);
    }

    size_t cachedCoveragesForTesting() const { return m_coverages.count(); }

private:
    struct CoverageKey {
        uint8_t phaseX; // Quarter pixels past the box's whole-pixel origin.
        uint8_t phaseY;
        int32_t width; // Sixty-fourths of a pixel, as are the rest.
        int32_t height;
        int32_t radius;
        int32_t border;
        friend bool operator==(const CoverageKey&, const CoverageKey&) = default;
    };
    struct CoverageKeyHash {
        size_t operator()(const CoverageKey&) const;
    };

    static void paintVector(cairo_t*, const PixelBox&, double radius, const ZPRRGBA* background, const ZPRRGBA* border, double alpha);
    std::shared_ptr<const BoxCoverage> coverage(const CoverageKey&);

    Cache<CoverageKey, std::shared_ptr<const BoxCoverage>, CoverageKeyHash> m_coverages;
};

// The painter's outline of a box: one radius at every corner, clamped to half the shorter side,
// and for the ring the inner outline inset by the width (clamped the same way) with the radius
// reduced by it. Shared by the vector and the coverage routes so both draw one shape.
void appendBoxArea(cairo_t*, const CGRect&, double radius);
void appendBoxRing(cairo_t*, const CGRect&, double radius, double width);

} // namespace zephra
