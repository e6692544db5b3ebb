#include "platform/graphics/BoxPainter.h"

#include "platform/graphics/CairoDrawing.h"

#include <cairo.h>
#include <pixman.h>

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
    pixman_image_t* image = nullptr; // The same pixels, for writing straight into the surface.
    explicit Mask(cairo_surface_t* s)
        : surface(s)
    {
    }
    ~Mask()
    {
        if (image)
            pixman_image_unref(image);
        cairo_surface_destroy(surface);
    }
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

void BoxPainter::paintBackground(cairo_t* cr, const DirectTarget* direct, const PixelBox& box, const ZPRRGBA& colour, double alpha)
{
    paint(cr, direct, Part::Area, box, colour, alpha);
}

void BoxPainter::paintBorder(cairo_t* cr, const DirectTarget* direct, const PixelBox& box, const ZPRRGBA& colour, double alpha)
{
    if (!(std::min({ box.borderWidth, box.rect.width / 2, box.rect.height / 2 }) > 0))
        return;
    paint(cr, direct, Part::Ring, box, colour, alpha);
}

void BoxPainter::paint(cairo_t* cr, const DirectTarget* direct, Part part, const PixelBox& box, const ZPRRGBA& colour, double alpha)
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
        if (direct && found->image)
            compositeDirect(*direct, key, *found, static_cast<int>(originX), static_cast<int>(originY), colour, alpha);
        else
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
    const_cast<Mask&>(*made).image = pixman_image_create_bits(PIXMAN_a8, width, height,
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(made->surface)), cairo_image_surface_get_stride(made->surface));
    m_masks.setObject(key, made, static_cast<size_t>(cairo_image_surface_get_stride(made->surface)) * height);
    return made;
}

void BoxPainter::compositeDirect(const DirectTarget& target, const MaskKey& key, const Mask& mask, int originX, int originY,
    const ZPRRGBA& colour, double alpha)
{
    const double opacity = std::clamp(colour.alpha * alpha, 0.0, 1.0);
    // Premultiplied, as the surface holds its pixels.
    const pixman_color_t pixel { static_cast<uint16_t>(std::lround(colour.red * opacity * 0xffff)),
        static_cast<uint16_t>(std::lround(colour.green * opacity * 0xffff)), static_cast<uint16_t>(std::lround(colour.blue * opacity * 0xffff)),
        static_cast<uint16_t>(std::lround(opacity * 0xffff)) };
    pixman_image_t* solid = pixman_image_create_solid_fill(&pixel);
    if (!solid)
        return;

    // Mask rows and columns: the top and bottom bands hold the corners; between them every row is
    // alike, partly covered only in the columns of the side edges (and, for a ring, its sides).
    const int width = pixman_image_get_width(mask.image), height = pixman_image_get_height(mask.image);
    const double phaseX = key.phaseX / kPhaseSteps, phaseY = key.phaseY / kPhaseSteps;
    const double boxWidth = key.width / kSizeSteps, boxHeight = key.height / kSizeSteps;
    const double side = key.border / kSizeSteps;
    const double band = std::max(key.radius / kSizeSteps, side);
    const int top = std::clamp(static_cast<int>(std::ceil(phaseY + band)), 0, height);
    const int bottom = std::clamp(static_cast<int>(std::floor(phaseY + boxHeight - band)), top, height);
    const int left = std::clamp(static_cast<int>(std::ceil(phaseX + side)), 0, width);
    const int right = std::clamp(static_cast<int>(std::floor(phaseX + boxWidth - side)), left, width);

    // Clips a rectangle of the mask (x, y, w, h) to the target and composites it, through the mask
    // or as a plain fill.
    auto put = [&](int x, int y, int w, int h, bool masked) {
        int x0 = std::max(originX + x, target.x0), y0 = std::max(originY + y, target.y0);
        int x1 = std::min(originX + x + w, target.x1), y1 = std::min(originY + y + h, target.y1);
        if (x0 >= x1 || y0 >= y1)
            return;
        pixman_image_composite32(PIXMAN_OP_OVER, solid, masked ? mask.image : nullptr, target.image, 0, 0, x0 - originX,
            y0 - originY, x0, y0, x1 - x0, y1 - y0);
    };
    put(0, 0, width, top, true);
    put(0, bottom, width, height - bottom, true);
    put(0, top, left, bottom - top, true);
    put(right, top, width - right, bottom - top, true);
    if (key.part == Part::Area)
        put(left, top, right - left, bottom - top, false);
    pixman_image_unref(solid);
}

} // namespace zephra
