/*
 * Paints a box's background and ring either as Cairo paths or by compositing cached coverage runs
 * straight into the surface's pixels. paint drops colours that would not show, clamps the radius
 * to half the shorter side, snaps the origin to a quarter pixel and builds a CoverageKey of phases
 * and sixty-fourth sizes. coverage looks that key up in m_coverages; on a miss it has Cairo
 * rasterise area and ring masks at that phase and turns them into a BoxCoverage. The masks use the
 * same appendBoxArea and appendBoxRing as the vector route, so both routes fill one outline, and
 * paintVector also takes over whenever no coverage can be had.
 */
#include "platform/graphics/BoxPainter.h"

#include "platform/graphics/CairoDrawing.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zephra {

namespace {

// Runs of a few hundred typical views; about a screenful of distinct sizes at most.
constexpr CacheLimits kCoverageLimits { 4 * 1024 * 1024, 1024 };

// The origin snaps to quarter pixels and sizes to sixty-fourths; these two steps make up every
// CoverageKey and the geometry rebuilt from it.
constexpr double kPhaseSteps = 4;
constexpr double kSizeSteps = 64;

// For example, 40.5 pixels gives 2592, and halves round away from zero.
int32_t sixtyFourths(double pixels)
{
    return static_cast<int32_t>(std::lround(pixels * kSizeSteps));
}

// A null colour or a zero product of opacities means the colour is skipped; a NaN product fails
// the test too.
bool shows(const ZPRRGBA* colour, double alpha)
{
    return colour && colour->alpha * alpha > 0;
}

// A coverage mask of the box's area, or of its ring when border is above 0.
cairo_surface_t* makeMask(int width, int height, const CGRect& rect, double radius, double border)
{
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    // On failure the caller gets null; coverage then caches nothing and paint falls back to paths.
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_t* shape = cairo_create(mask);
    setPaintQuality(shape);
    // The ring is two nested rounded outlines, and even-odd makes the inner one a hole.
    if (border > 0) {
        appendBoxRing(shape, rect, radius, border);
        cairo_set_fill_rule(shape, CAIRO_FILL_RULE_EVEN_ODD);
    } else {
        appendBoxArea(shape, rect, radius);
    }
    cairo_set_source_rgba(shape, 0, 0, 0, 1);
    cairo_fill(shape);
    cairo_destroy(shape);
    // Flushed so that the bytes fromMasks reads hold the finished fill.
    cairo_surface_flush(mask);
    return mask;
}

} // namespace

void appendBoxArea(cairo_t* cr, const CGRect& rect, double radius)
{
    appendRoundedRect(cr, rect, radius);
}

void appendBoxRing(cairo_t* cr, const CGRect& rect, double radius, double width)
{
    // The width and radius are clamped alike. For example, a border of 9 on a 20×12 box becomes 6,
    // leaving an 8×0 inner rectangle, so the ring covers the whole box.
    width = std::min({ width, rect.width / 2, rect.height / 2 });
    radius = std::min({ radius, rect.width / 2, rect.height / 2 });
    appendRoundedRect(cr, rect, radius);
    // The inner radius shrinks by the width but never below 0, so a border wider than the radius
    // leaves square inner corners.
    appendRoundedRect(cr, { rect.x + width, rect.y + width, rect.width - 2 * width, rect.height - 2 * width }, std::max(0.0, radius - width));
}

std::optional<PixelBox> pixelBoxOf(const CGRect& bounds, double cornerRadius, double borderWidth, const CGAffineTransform& t)
{
    // Only a positive scale that is equal on both axes (to a relative 1e-9), with no skew or
    // rotation, qualifies; NaN scales fail the !(> 0) tests.
    if (t.b != 0 || t.c != 0 || !(t.a > 0) || !(t.d > 0) || std::fabs(t.a - t.d) > 1e-9 * t.a)
        return std::nullopt;
    // The scales are equal, so t.a alone scales the radius and the border.
    return PixelBox { { t.tx + t.a * bounds.x, t.ty + t.d * bounds.y, t.a * bounds.width, t.d * bounds.height }, cornerRadius * t.a,
        borderWidth * t.a };
}

size_t BoxPainter::CoverageKeyHash::operator()(const CoverageKey& key) const
{
    // Each phase is 0 to 3. phaseY sits above phaseX's bits, and then each size is folded in by
    // multiplying and adding.
    size_t hash = static_cast<size_t>(key.phaseX) | static_cast<size_t>(key.phaseY) << 3;
    for (int32_t value : { key.width, key.height, key.radius, key.border })
        hash = hash * 0x9e3779b97f4a7c15ull + std::hash<int32_t> {}(value);
    return hash;
}

BoxPainter::BoxPainter()
    : m_coverages(kCoverageLimits)
{
}

BoxPainter::~BoxPainter() = default;

void BoxPainter::paint(cairo_t* cr, const DirectTarget* direct, const PixelBox& box, const ZPRRGBA* background, const ZPRRGBA* border,
    double alpha)
{
    if (!shows(background, alpha))
        background = nullptr;
    // The border is clamped only to decide whether it shows; the key and paintVector take
    // box.borderWidth, which appendBoxRing clamps itself.
    const double borderWidth = std::min({ box.borderWidth, box.rect.width / 2, box.rect.height / 2 });
    if (!shows(border, alpha) || !(borderWidth > 0))
        border = nullptr;
    if ((!background && !border) || !(box.rect.width > 0) || !(box.rect.height > 0))
        return;
    const double radius = std::min({ box.cornerRadius, box.rect.width / 2, box.rect.height / 2 });

    // For example, x = 4.3 snaps to 4.25, giving originX 4 and phaseX 1, while x = -0.3 snaps to
    // -0.25, giving originX -1 and phaseX 3.
    const double x = std::round(box.rect.x * kPhaseSteps) / kPhaseSteps;
    const double y = std::round(box.rect.y * kPhaseSteps) / kPhaseSteps;
    const double originX = std::floor(x), originY = std::floor(y);
    const CoverageKey key { static_cast<uint8_t>((x - originX) * kPhaseSteps), static_cast<uint8_t>((y - originY) * kPhaseSteps),
        sixtyFourths(box.rect.width), sixtyFourths(box.rect.height), sixtyFourths(radius),
        box.borderWidth > 0 ? sixtyFourths(box.borderWidth) : 0 };
    // The mask spans the phase plus the size, rounded up: phase 1 with width 40.5 gives
    // ceil(40.75) = 41 pixels.
    const double width = std::ceil(key.phaseX / kPhaseSteps + key.width / kSizeSteps);
    const double height = std::ceil(key.phaseY / kPhaseSteps + key.height / kSizeSteps);
    // Optimization: a plain rectangle's edges are straight, which Cairo fills as boxes without any
    // coverage; a large box is drawn as paths so that nothing cached grows with it.
    if (direct && radius > 0 && width * height <= kMaximumMaskPixels) {
        // A null coverage means a mask could not be made, so the box is drawn as paths instead.
        if (std::shared_ptr<const BoxCoverage> found = coverage(key)) {
            // pixman gives the stride in bytes, and PixelTarget counts it in 4-byte pixels.
            const PixelTarget target { pixman_image_get_data(direct->image), pixman_image_get_stride(direct->image) / 4, direct->x0,
                direct->y0, direct->x1, direct->y1 };
            found->composite(target, static_cast<int>(originX), static_cast<int>(originY),
                background ? premultipliedPixel(*background, alpha) : 0, border ? premultipliedPixel(*border, alpha) : 0);
            return;
        }
    }
    paintVector(cr, box, radius, background, border, alpha);
}

void BoxPainter::paintVector(cairo_t* cr, const PixelBox& box, double radius, const ZPRRGBA* background, const ZPRRGBA* border,
    double alpha)
{
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    // The box is already in surface pixels, so the caller's matrix is set aside and then restored,
    // as the header promises.
    cairo_identity_matrix(cr);
    if (background) {
        cairo_new_path(cr);
        appendBoxArea(cr, box.rect, radius);
        setSourceColor(cr, *background, alpha);
        cairo_fill(cr);
    }
    if (border) {
        cairo_new_path(cr);
        appendBoxRing(cr, box.rect, radius, box.borderWidth);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        setSourceColor(cr, *border, alpha);
        cairo_fill(cr);
        // Restores Cairo's default rule so that later fills on this context are unaffected.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_set_matrix(cr, &saved);
}

std::shared_ptr<const BoxCoverage> BoxPainter::coverage(const CoverageKey& key)
{
    if (std::optional<std::shared_ptr<const BoxCoverage>> found = m_coverages.object(key))
        return *found;
    const int width = static_cast<int>(std::ceil(key.phaseX / kPhaseSteps + key.width / kSizeSteps));
    const int height = static_cast<int>(std::ceil(key.phaseY / kPhaseSteps + key.height / kSizeSteps));
    // The box sits at its phase inside a mask whose top left is the whole-pixel origin, with the
    // same size computed in paint.
    const CGRect rect { key.phaseX / kPhaseSteps, key.phaseY / kPhaseSteps, key.width / kSizeSteps, key.height / kSizeSteps };
    cairo_surface_t* area = makeMask(width, height, rect, key.radius / kSizeSteps, 0);
    cairo_surface_t* ring = key.border > 0 ? makeMask(width, height, rect, key.radius / kSizeSteps, key.border / kSizeSteps) : nullptr;
    std::shared_ptr<const BoxCoverage> made;
    // The ring's stride is taken to be the area's, since both are A8 masks of one width. When a
    // needed mask is missing, nothing is cached, so a later paint tries again.
    if (area && (ring || key.border == 0)) {
        made = std::make_shared<const BoxCoverage>(BoxCoverage::fromMasks(width, height, cairo_image_surface_get_data(area),
            ring ? cairo_image_surface_get_data(ring) : nullptr, cairo_image_surface_get_stride(area)));
        m_coverages.setObject(key, made, made->cost());
    }
    // The masks are freed once fromMasks has built the coverage's own runs.
    if (area)
        cairo_surface_destroy(area);
    if (ring)
        cairo_surface_destroy(ring);
    return made;
}

} // namespace zephra
