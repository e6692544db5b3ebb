#include "platform/graphics/BoxPainter.h"

#include "platform/graphics/CairoDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zephra {

namespace {

// Masks of a few hundred typical views; about a screenful of distinct sizes at most.
constexpr CacheLimits kMaskLimits { 4 * 1024 * 1024, 1024 };

constexpr double kPhaseSteps = 4;
constexpr double kSizeSteps = 64;

int32_t sixtyFourths(double pixels)
{
    return static_cast<int32_t>(std::lround(pixels * kSizeSteps));
}

} // namespace

struct BoxPainter::Mask {
    cairo_surface_t* surface = nullptr;
    explicit Mask(cairo_surface_t* s)
        : surface(s)
    {
    }
    ~Mask() { cairo_surface_destroy(surface); }
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
};

void appendBoxArea(cairo_t* cr, const CGRect& rect, double radius)
{
    appendRoundedRect(cr, rect, radius);
}

void appendBoxRing(cairo_t* cr, const CGRect& rect, double radius, double width)
{
    width = std::min({ width, rect.width / 2, rect.height / 2 });
    radius = std::min({ radius, rect.width / 2, rect.height / 2 });
    appendRoundedRect(cr, rect, radius);
    appendRoundedRect(cr, { rect.x + width, rect.y + width, rect.width - 2 * width, rect.height - 2 * width }, std::max(0.0, radius - width));
}

std::optional<PixelBox> pixelBoxOf(const CGRect& bounds, double cornerRadius, double borderWidth, const CGAffineTransform& t)
{
    if (t.b != 0 || t.c != 0 || !(t.a > 0) || !(t.d > 0) || std::fabs(t.a - t.d) > 1e-9 * t.a)
        return std::nullopt;
    return PixelBox { { t.tx + t.a * bounds.x, t.ty + t.d * bounds.y, t.a * bounds.width, t.d * bounds.height }, cornerRadius * t.a,
        borderWidth * t.a };
}

size_t BoxPainter::MaskKeyHash::operator()(const MaskKey& key) const
{
    size_t hash = static_cast<size_t>(key.part) | static_cast<size_t>(key.phaseX) << 2 | static_cast<size_t>(key.phaseY) << 5;
    for (int32_t value : { key.width, key.height, key.radius, key.border })
        hash = hash * 0x9e3779b97f4a7c15ull + std::hash<int32_t> {}(value);
    return hash;
}

BoxPainter::BoxPainter()
    : m_masks(kMaskLimits)
{
}

BoxPainter::~BoxPainter() = default;

void BoxPainter::paintBackground(cairo_t* cr, const PixelBox& box, const ZPRRGBA& colour, double alpha)
{
    paint(cr, Part::Area, box, colour, alpha);
}

void BoxPainter::paintBorder(cairo_t* cr, const PixelBox& box, const ZPRRGBA& colour, double alpha)
{
    if (!(std::min({ box.borderWidth, box.rect.width / 2, box.rect.height / 2 }) > 0))
        return;
    paint(cr, Part::Ring, box, colour, alpha);
}

void BoxPainter::paint(cairo_t* cr, Part part, const PixelBox& box, const ZPRRGBA& colour, double alpha)
{
    if (!(colour.alpha * alpha > 0) || !(box.rect.width > 0) || !(box.rect.height > 0))
        return;
    const double radius = std::min({ box.cornerRadius, box.rect.width / 2, box.rect.height / 2 });
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    setSourceColor(cr, colour, alpha);

    auto fillVector = [&](const CGRect& rect) {
        cairo_new_path(cr);
        if (part == Part::Area) {
            appendBoxArea(cr, rect, radius);
        } else {
            appendBoxRing(cr, rect, radius, box.borderWidth);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        }
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    };

    const double x = std::round(box.rect.x * kPhaseSteps) / kPhaseSteps;
    const double y = std::round(box.rect.y * kPhaseSteps) / kPhaseSteps;
    const double originX = std::floor(x), originY = std::floor(y);
    const MaskKey key { part, static_cast<uint8_t>((x - originX) * kPhaseSteps), static_cast<uint8_t>((y - originY) * kPhaseSteps),
        sixtyFourths(box.rect.width), sixtyFourths(box.rect.height), sixtyFourths(radius),
        part == Part::Ring ? sixtyFourths(box.borderWidth) : 0 };
    const double maskWidth = std::ceil(key.phaseX / kPhaseSteps + key.width / kSizeSteps);
    const double maskHeight = std::ceil(key.phaseY / kPhaseSteps + key.height / kSizeSteps);
    // Optimization: a plain rectangle's edges are straight, which Cairo fills as boxes without any
    // mask; a large rounded box is drawn as paths so that no mask grows with it.
    if (!(radius > 0) || maskWidth * maskHeight > kMaximumMaskPixels) {
        fillVector(box.rect);
    } else if (std::shared_ptr<const Mask> found = mask(key)) {
        cairo_mask_surface(cr, found->surface, originX, originY);
    } else {
        fillVector(box.rect);
    }
    cairo_set_matrix(cr, &saved);
}

std::shared_ptr<const BoxPainter::Mask> BoxPainter::mask(const MaskKey& key)
{
    if (std::optional<std::shared_ptr<const Mask>> found = m_masks.object(key))
        return *found;
    const int width = static_cast<int>(std::ceil(key.phaseX / kPhaseSteps + key.width / kSizeSteps));
    const int height = static_cast<int>(std::ceil(key.phaseY / kPhaseSteps + key.height / kSizeSteps));
    auto made = std::make_shared<const Mask>(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(made->surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_t* shape = cairo_create(made->surface);
    setPaintQuality(shape);
    const CGRect rect { key.phaseX / kPhaseSteps, key.phaseY / kPhaseSteps, key.width / kSizeSteps, key.height / kSizeSteps };
    const double radius = key.radius / kSizeSteps;
    if (key.part == Part::Area) {
        appendBoxArea(shape, rect, radius);
    } else {
        appendBoxRing(shape, rect, radius, key.border / kSizeSteps);
        cairo_set_fill_rule(shape, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_set_source_rgba(shape, 0, 0, 0, 1);
    cairo_fill(shape);
    cairo_destroy(shape);
    cairo_surface_flush(made->surface);
    m_masks.setObject(key, made, static_cast<size_t>(cairo_image_surface_get_stride(made->surface)) * height);
    return made;
}

} // namespace zephra
