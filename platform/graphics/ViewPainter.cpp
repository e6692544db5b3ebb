#include "platform/graphics/ViewPainter.h"

#include "platform/graphics/CairoDrawing.h"
#include "platform/graphics/PngWriter.h"
#include "platform/graphics/ShadowBlur.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/DrawingContents.h"
#include "platform/ui/SelfDrawingContents.h"
#include "platform/ui/View.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <vector>

namespace zephra {

namespace {

constexpr CGAffineTransform kIdentity { 1, 0, 0, 1, 0, 0 };

struct LayerGeometry {
    CGRect bounds;
    CGAffineTransform toParent; // bounds coordinates to the superview's
};

bool usable(double value)
{
    return std::isfinite(value) && std::fabs(value) <= ViewPainter::kMaximumCoordinate;
}

// The layer's shown geometry, or none (logged when asked) when it cannot be painted.
std::optional<LayerGeometry> geometryOf(const View& view, bool logRefusal)
{
    const Layer& layer = view.layer();
    CGRect b = layer.presentedBounds();
    CGPoint c = layer.presentedPosition();
    CGAffineTransform t = affineTransformOf(layer.presentedTransform());
    bool ok = usable(b.x) && usable(b.y) && usable(b.width) && usable(b.height) && usable(c.x) && usable(c.y)
        && usable(t.a) && usable(t.b) && usable(t.c) && usable(t.d) && usable(t.tx) && usable(t.ty);
    if (!ok) {
        if (!logRefusal)
            return std::nullopt;
        char message[256];
        std::snprintf(message, sizeof message, "Not painting %s: its frame is not finite or too large (center %g %g, size %g x %g)",
            view.className().c_str(), c.x, c.y, b.width, b.height);
        writeSystemLog("platform", "painter", SystemLogType::Error, message);
        return std::nullopt;
    }
    double mx = b.x + b.width / 2, my = b.y + b.height / 2;
    return LayerGeometry { b, { t.a, t.b, t.c, t.d, t.tx + c.x - (t.a * mx + t.c * my), t.ty + c.y - (t.b * mx + t.d * my) } };
}

bool hasShadow(const Layer& layer)
{
    return layer.shadowColor() && layer.shadowColor()->alpha * layer.shadowOpacity() > 0;
}

// How far a blurred shadow spreads beyond its shape.
double shadowMargin(const Layer& layer)
{
    return std::max(0.0, layer.shadowRadius()) * 1.5 + 1;
}

CGRect outset(const CGRect& r, double by)
{
    return { r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by };
}

CGRect unionRect(const CGRect& a, const CGRect& b)
{
    if (rectIsNull(a))
        return b;
    if (rectIsNull(b))
        return a;
    double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

const CGRect kNullRect { INFINITY, INFINITY, 0, 0 };

// The shadow's shape in bounds coordinates.
CGRect shadowShapeBox(const Layer& layer, const CGRect& bounds)
{
    if (layer.shadowPath() && !layer.shadowPath()->isEmpty())
        return layer.shadowPath()->boundingBox();
    return bounds;
}

// Bounds coordinates to the superview's, with the shadow's offset applied after the transform.
CGAffineTransform shadowToParent(const Layer& layer, const LayerGeometry& geometry)
{
    CGAffineTransform t = geometry.toParent;
    t.tx += layer.shadowOffset().width;
    t.ty += layer.shadowOffset().height;
    return t;
}

// Everything the layer itself paints, in window points.
CGRect extentInWindow(const Layer& layer, const LayerGeometry& geometry, const CGAffineTransform& parentToWindow)
{
    CGRect extent = applyAffineToRect(concatAffine(geometry.toParent, parentToWindow), geometry.bounds);
    if (hasShadow(layer)) {
        CGRect shape = outset(shadowShapeBox(layer, geometry.bounds), shadowMargin(layer));
        extent = unionRect(extent, applyAffineToRect(concatAffine(shadowToParent(layer, geometry), parentToWindow), shape));
    }
    return extent;
}

// The layer's own drawing: background, contents and border, without sublayers.
void paintVectorBackground(cairo_t* cr, const Layer& layer, const CGRect& bounds, double alpha)
{
    if (const auto& background = layer.backgroundColor(); background && background->alpha > 0) {
        cairo_new_path(cr);
        appendBoxArea(cr, bounds, layer.cornerRadius());
        setSourceColor(cr, *background, alpha);
        cairo_fill(cr);
    }
}

void paintContents(cairo_t* cr, const Layer& layer, const CGRect& bounds, double alpha)
{
    const LayerContents* contents = layer.contents().get();
    if (!contents)
        return;
    if (const auto* drawing = dynamic_cast<const DrawingContents*>(contents)) {
        drawNineSlice(cr, drawing->size(), layer.contentsCenter(), bounds,
            [&](cairo_t* context) { replayDrawing(context, drawing->steps(), alpha); });
    } else if (const auto* bitmap = dynamic_cast<const BitmapContents*>(contents); bitmap && bitmap->pixelWidth() > 0) {
        cairo_surface_t* image = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap->pixels().data())), CAIRO_FORMAT_ARGB32,
            bitmap->pixelWidth(), bitmap->pixelHeight(), bitmap->pixelWidth() * 4);
        const bool nearest = layer.magnificationFilter() == LayerFilter::Nearest;
        drawNineSlice(cr, bitmap->size(), layer.contentsCenter(), bounds, [&](cairo_t* context) {
            cairo_scale(context, 1 / bitmap->scale(), 1 / bitmap->scale());
            cairo_set_source_surface(context, image, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(context), nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_rectangle(context, 0, 0, bitmap->pixelWidth(), bitmap->pixelHeight());
            cairo_clip(context);
            cairo_paint_with_alpha(context, std::clamp(alpha, 0.0, 1.0));
        });
        cairo_surface_destroy(image);
    } else if (const auto* selfDrawing = dynamic_cast<const SelfDrawingContents*>(contents)) {
        // Contents that draw themselves (text) get the alpha through a group when it is not 1.
        if (alpha < 1)
            cairo_push_group(cr);
        selfDrawing->draw(cr, bounds);
        if (alpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, std::max(alpha, 0.0));
        }
    }
}

void paintVectorBorder(cairo_t* cr, const Layer& layer, const CGRect& bounds, double alpha)
{
    const auto& color = layer.borderColor();
    if (!color || color->alpha <= 0 || !(std::min({ layer.borderWidth(), bounds.width / 2, bounds.height / 2 }) > 0))
        return;
    cairo_new_path(cr);
    appendBoxRing(cr, bounds, layer.cornerRadius(), layer.borderWidth());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setSourceColor(cr, *color, alpha);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Whether the layer draws a background or a border at all.
bool hasVisibleBackground(const Layer& layer)
{
    return layer.backgroundColor() && layer.backgroundColor()->alpha > 0;
}

bool hasVisibleBorder(const Layer& layer)
{
    return layer.borderColor() && layer.borderColor()->alpha > 0 && layer.borderWidth() > 0;
}

CGAffineTransform scaled(const CGAffineTransform& t, double by)
{
    return { t.a * by, t.b * by, t.c * by, t.d * by, t.tx * by, t.ty * by };
}

// The blurred shape of a layer's shadow, kept with the layer. It holds the blur of region (bounds
// coordinates) at density pixels per point; it serves again while the shape's inputs are the same
// and the region asked for lies inside it.
struct ShadowCache final : LayerRenderCache {
    CGSize size;
    std::optional<Path> path;
    double radius = 0;
    double density = 0;
    CGRect region;
    cairo_surface_t* mask = nullptr;
    ~ShadowCache() override
    {
        if (mask)
            cairo_surface_destroy(mask);
    }
};

void paintShadow(cairo_t* cr, const Layer& layer, const LayerGeometry& geometry, const CGAffineTransform& parentToWindow,
    const CGRect& windowPoints, double deviceScale, double alpha)
{
    const ZPRRGBA color = *layer.shadowColor();
    const double strength = color.alpha * layer.shadowOpacity() * alpha;
    if (strength <= 0)
        return;
    const CGAffineTransform toParent = shadowToParent(layer, geometry);
    const CGAffineTransform toWindow = concatAffine(toParent, parentToWindow);
    std::optional<CGAffineTransform> fromWindow = invertAffine(toWindow);
    if (!fromWindow)
        return;
    const double margin = shadowMargin(layer);
    const double density = deviceScale * std::sqrt(std::fabs(toWindow.a * toWindow.d - toWindow.b * toWindow.c));
    if (!(density > 0))
        return;

    // Only the part of the shadow that can reach the window is blurred, so a huge view's shadow
    // costs no more than the window.
    CGRect extent = outset(shadowShapeBox(layer, geometry.bounds), margin);
    CGRect visible = rectIntersection(extent, outset(applyAffineToRect(*fromWindow, windowPoints), margin));
    if (rectIsNull(visible) || rectIsEmpty(visible))
        return;
    // A small shadow is blurred whole, so moving it later needs no new blur.
    if (extent.width * extent.height * density * density <= windowPoints.width * windowPoints.height * deviceScale * deviceScale)
        visible = extent;

    const std::optional<Path>& path = layer.shadowPath() && !layer.shadowPath()->isEmpty() ? layer.shadowPath() : std::nullopt;
    auto* cache = dynamic_cast<ShadowCache*>(layer.renderCache());
    const CGSize size { geometry.bounds.width, geometry.bounds.height };
    bool fresh = cache && cache->mask && cache->size == size && cache->path == path && cache->radius == layer.shadowRadius()
        && cache->density == density && rectContainsRect(cache->region, visible)
        // Without a path the shape is what the layer paints, which any change may alter.
        && (path || !layer.isDamaged());
    if (!fresh) {
        auto made = std::make_unique<ShadowCache>();
        made->size = size;
        made->path = path;
        made->radius = layer.shadowRadius();
        made->density = density;
        made->region = { std::floor(visible.x), std::floor(visible.y), std::ceil(visible.x + visible.width) - std::floor(visible.x),
            std::ceil(visible.y + visible.height) - std::floor(visible.y) };
        int width = static_cast<int>(std::ceil(made->region.width * density));
        int height = static_cast<int>(std::ceil(made->region.height * density));
        if (width <= 0 || height <= 0)
            return;
        made->mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* shape = cairo_create(made->mask);
        cairo_scale(shape, density, density);
        cairo_translate(shape, -made->region.x, -made->region.y);
        if (path) {
            appendCairoPath(shape, *path);
            cairo_set_source_rgba(shape, 0, 0, 0, 1);
            cairo_fill(shape);
        } else {
            paintVectorBackground(shape, layer, geometry.bounds, 1);
            paintContents(shape, layer, geometry.bounds, 1);
            paintVectorBorder(shape, layer, geometry.bounds, 1);
        }
        cairo_destroy(shape);
        cairo_surface_flush(made->mask);
        // The blur radius is about two standard deviations.
        blurAlpha(cairo_image_surface_get_data(made->mask), width, height, cairo_image_surface_get_stride(made->mask),
            layer.shadowRadius() / 2 * density);
        cairo_surface_mark_dirty(made->mask);
        cache = made.get();
        layer.setRenderCache(std::move(made));
    }

    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, std::clamp(strength, 0.0, 1.0));
    if (toWindow.b == 0 && toWindow.c == 0 && toWindow.a > 0 && toWindow.a == toWindow.d) {
        // Optimization: square on the pixel grid, the blur (made at this density) lands one mask
        // pixel on one surface pixel. Placed at a whole pixel it is copied without resampling,
        // which costs a small fraction of a transformed mask; a blurred edge moved by under half
        // a pixel does not show.
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, cache->mask, std::round(deviceScale * (toWindow.tx + toWindow.a * cache->region.x)),
            std::round(deviceScale * (toWindow.ty + toWindow.d * cache->region.y)));
    } else {
        cairo_matrix_t m { toParent.a, toParent.b, toParent.c, toParent.d, toParent.tx, toParent.ty };
        cairo_transform(cr, &m);
        cairo_translate(cr, cache->region.x, cache->region.y);
        cairo_scale(cr, 1 / density, 1 / density);
        cairo_mask_surface(cr, cache->mask, 0, 0);
    }
    cairo_restore(cr);
}

// The rectangle in surface pixels that bounds (with that corner radius) covers, when it is a
// plain rectangle square on the pixel grid with its edges on whole pixels; none otherwise.
std::optional<PixelRect> wholePixelRect(const CGRect& bounds, double cornerRadius, const CGAffineTransform& toSurface)
{
    std::optional<PixelBox> box = pixelBoxOf(bounds, 0, 0, toSurface);
    if (cornerRadius > 0 || !box)
        return std::nullopt;
    const double edges[] = { box->rect.x, box->rect.y, box->rect.x + box->rect.width, box->rect.y + box->rect.height };
    for (double edge : edges) {
        if (!(std::fabs(edge - std::round(edge)) < 1e-6) || !(std::fabs(edge) < 1e9))
            return std::nullopt;
    }
    const int x0 = static_cast<int>(std::round(edges[0])), y0 = static_cast<int>(std::round(edges[1]));
    return PixelRect { x0, y0, static_cast<int>(std::round(edges[2])) - x0, static_cast<int>(std::round(edges[3])) - y0 };
}

} // namespace

struct ViewPainter::PaintContext {
    cairo_t* cr;
    CGRect windowPoints; // The repainted area, in window points.
    double scale;
    DirectTarget surface; // The surface's pixels, clipped to the repainted area.
    int shapedClips = 0; // Open groups and clips other than the repainted area.

    // Where boxes may be written straight into the pixels: only while nothing else clips.
    const DirectTarget* direct() const { return shapedClips == 0 && surface.image ? &surface : nullptr; }
};

void ViewPainter::paintBox(PaintContext& context, const Layer& layer, const CGRect& bounds, const CGAffineTransform& toWindow,
    double alpha, BoxParts parts)
{
    const bool background = parts != BoxParts::Border && hasVisibleBackground(layer);
    const bool border = parts != BoxParts::Background && hasVisibleBorder(layer);
    if (!background && !border)
        return;
    // The border's width is given to the background too, so that both share one coverage.
    const double borderWidth = hasVisibleBorder(layer) ? layer.borderWidth() : 0;
    if (auto box = pixelBoxOf(bounds, layer.cornerRadius(), borderWidth, scaled(toWindow, context.scale))) {
        m_boxes.paint(context.cr, context.direct(), *box, background ? &*layer.backgroundColor() : nullptr,
            border ? &*layer.borderColor() : nullptr, alpha);
        return;
    }
    if (background)
        paintVectorBackground(context.cr, layer, bounds, alpha);
    if (border)
        paintVectorBorder(context.cr, layer, bounds, alpha);
}

void ViewPainter::paintContentsOf(PaintContext& context, const Layer& layer, const CGRect& bounds, const CGAffineTransform& toWindow,
    double alpha)
{
    const std::shared_ptr<const LayerContents>& contents = layer.contents();
    if (!contents)
        return;
    // Optimization: a plain vector drawing (a border image) is stretched from its raster when
    // nothing but the repainted area clips.
    if (const DirectTarget* direct = context.direct(); direct && typeid(*contents) == typeid(DrawingContents)) {
        if (m_rasters.paint(*direct, std::static_pointer_cast<const DrawingContents>(contents), layer.contentsCenter(), bounds,
                scaled(toWindow, context.scale), alpha))
            return;
    }
    paintContents(context.cr, layer, bounds, alpha);
}

void ViewPainter::paintView(PaintContext& context, View& view, const CGAffineTransform& parentToWindow, double inheritedAlpha)
{
    const Layer& layer = view.layer();
    if (layer.isHidden())
        return;
    const double alpha = layer.presentedOpacity() * inheritedAlpha;
    if (!(alpha > 0))
        return;
    const std::vector<std::shared_ptr<View>>& subviews = view.subviews();
    // Optimization: a subtree painting nothing inside the repainted area is skipped whole. The
    // placements were brought up to date for this very tree just before painting.
    if (!subviews.empty()) {
        auto found = m_placements.find(&view);
        if (found != m_placements.end() && !rectIntersectsRect(found->second.subtree, context.windowPoints))
            return;
    }
    // Refusals were logged when the frame's damage was collected.
    std::optional<LayerGeometry> geometry = geometryOf(view, false);
    if (!geometry)
        return;
    const CGAffineTransform toWindow = concatAffine(geometry->toParent, parentToWindow);
    const CGRect& bounds = geometry->bounds;
    cairo_t* cr = context.cr;

    const bool ownVisible = rectIntersectsRect(extentInWindow(layer, *geometry, parentToWindow), context.windowPoints);
    if (!ownVisible && (layer.masksToBounds() || subviews.empty()))
        return;

    // Group opacity: the layer and its sublayers are composited together, then faded once, so
    // nothing drawn in the group shows through what covers it.
    const bool overlaps = !subviews.empty() || layer.contents() || (hasVisibleBackground(layer) && hasVisibleBorder(layer));
    const bool group = alpha < 1 && layer.presentedOpacity() < 1 && layer.allowsGroupOpacity() && overlaps;

    // Optimization: a leaf showing a background, unclipped contents and a border changes no
    // drawing state, so it is drawn without saving and restoring the context (most views of a
    // screen are such leaves).
    if (subviews.empty() && !layer.mask() && !group && !(layer.contents() && layer.masksToBounds())) {
        if (hasShadow(layer))
            paintShadow(cr, layer, *geometry, parentToWindow, context.windowPoints, context.scale, alpha);
        // Optimization: a box square on the pixel grid is drawn in surface pixels, which needs
        // nothing of the context's matrix.
        if (!layer.contents() && pixelBoxOf(bounds, 0, 0, toWindow)) {
            paintBox(context, layer, bounds, toWindow, alpha, BoxParts::Both);
            return;
        }
        cairo_matrix_t saved;
        cairo_get_matrix(cr, &saved);
        const CGAffineTransform& t = geometry->toParent;
        cairo_matrix_t m { t.a, t.b, t.c, t.d, t.tx, t.ty };
        cairo_transform(cr, &m);
        paintBox(context, layer, bounds, toWindow, alpha, BoxParts::Background);
        paintContentsOf(context, layer, bounds, toWindow, alpha);
        paintBox(context, layer, bounds, toWindow, alpha, BoxParts::Border);
        cairo_set_matrix(cr, &saved);
        return;
    }

    cairo_save(cr);
    if (ownVisible && hasShadow(layer))
        paintShadow(cr, layer, *geometry, parentToWindow, context.windowPoints, context.scale, alpha);

    const CGAffineTransform& t = geometry->toParent;
    cairo_matrix_t m { t.a, t.b, t.c, t.d, t.tx, t.ty };
    cairo_transform(cr, &m);

    double drawAlpha = alpha;
    // Each group or clip opened here is counted while it lasts, so that boxes inside it are
    // drawn through Cairo rather than straight into the surface.
    int shapedClips = 0;
    if (group) {
        cairo_push_group(cr);
        drawAlpha = 1;
        ++shapedClips;
    }
    if (const auto& mask = layer.mask()) {
        cairo_new_path(cr);
        appendCairoPath(cr, *mask);
        cairo_clip(cr);
        ++shapedClips;
    }
    context.shapedClips += shapedClips;
    if (ownVisible)
        paintBox(context, layer, bounds, toWindow, drawAlpha, BoxParts::Background);

    cairo_save(cr);
    const DirectTarget unclipped = context.surface;
    int boundsClip = 0;
    if (layer.masksToBounds()) {
        cairo_new_path(cr);
        appendRoundedRect(cr, bounds, layer.cornerRadius());
        cairo_clip(cr);
        // Optimization: a clip to a rectangle on whole pixels narrows the direct target instead,
        // so that boxes inside it (the rows of a scrolling list) are still written straight in.
        if (std::optional<PixelRect> clip = wholePixelRect(bounds, layer.cornerRadius(), scaled(toWindow, context.scale))) {
            context.surface.x0 = std::max(context.surface.x0, clip->x);
            context.surface.y0 = std::max(context.surface.y0, clip->y);
            context.surface.x1 = std::max(context.surface.x0, std::min(context.surface.x1, clip->x + clip->width));
            context.surface.y1 = std::max(context.surface.y0, std::min(context.surface.y1, clip->y + clip->height));
        } else {
            boundsClip = 1;
        }
        context.shapedClips += boundsClip;
    }
    if (ownVisible)
        paintContentsOf(context, layer, bounds, toWindow, drawAlpha);

    // Sublayers by z position; equal positions keep their order.
    bool ordered = std::all_of(subviews.begin(), subviews.end(), [](const auto& v) { return v->layer().zPosition() == 0; });
    if (ordered) {
        for (const auto& subview : subviews)
            paintView(context, *subview, toWindow, drawAlpha);
    } else {
        std::vector<View*> sorted;
        sorted.reserve(subviews.size());
        for (const auto& subview : subviews)
            sorted.push_back(subview.get());
        std::stable_sort(sorted.begin(), sorted.end(), [](View* a, View* b) { return a->layer().zPosition() < b->layer().zPosition(); });
        for (View* subview : sorted)
            paintView(context, *subview, toWindow, drawAlpha);
    }
    cairo_restore(cr);
    context.shapedClips -= boundsClip;
    context.surface = unclipped;

    if (ownVisible)
        paintBox(context, layer, bounds, toWindow, drawAlpha, BoxParts::Border);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, layer.presentedOpacity());
    }
    context.shapedClips -= shapedClips;
    cairo_restore(cr);
}

ViewPainter::ViewPainter(CGSize size, double scale)
{
    double width = size.width * scale, height = size.height * scale;
    if (!(std::isfinite(scale) && scale > 0 && width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) {
        writeSystemLog("platform", "painter", SystemLogType::Error, "Refusing a drawing surface of unusable size or scale");
        return;
    }
    m_scale = scale;
    m_width = static_cast<int>(std::ceil(width));
    m_height = static_cast<int>(std::ceil(height));
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
}

ViewPainter::~ViewPainter()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

PixelRect ViewPainter::pixelRectOf(const CGRect& points) const
{
    if (rectIsNull(points) || rectIsEmpty(points))
        return {};
    // One pixel more each way for antialiased edges.
    double x0 = std::max(0.0, std::floor(points.x * m_scale) - 1);
    double y0 = std::max(0.0, std::floor(points.y * m_scale) - 1);
    double x1 = std::min<double>(m_width, std::ceil((points.x + points.width) * m_scale) + 1);
    double y1 = std::min<double>(m_height, std::ceil((points.y + points.height) * m_scale) + 1);
    if (!(x1 > x0 && y1 > y0))
        return {};
    return { static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0) };
}

ViewPainter::Look ViewPainter::lookOf(const Layer& layer)
{
    return { layer.presentedOpacity(), layer.masksToBounds(), layer.allowsGroupOpacity(), layer.zPosition(), layer.presentedBounds(),
        layer.presentedPosition(), layer.presentedTransform(), layer.backgroundColor(), layer.borderWidth(), layer.borderColor(),
        layer.cornerRadius(), layer.shadowColor(), layer.shadowOpacity(), layer.shadowRadius(), layer.shadowOffset(),
        layer.shadowPath(), layer.mask(), layer.contents().get(), layer.contentsCenter(), layer.contentsScale(),
        static_cast<int>(layer.magnificationFilter()) };
}

bool ViewPainter::collectDamage(View& view, const CGAffineTransform& parentToWindow, bool ancestorChanged, bool reordered, CGRect& damage,
    CGRect& parentSubtree)
{
    const Layer& layer = view.layer();
    if (layer.isHidden() || !(layer.presentedOpacity() > 0))
        return false; // Its old placement (if any) goes stale and is swept as damage.
    std::optional<LayerGeometry> geometry = geometryOf(view, true);
    if (!geometry)
        return false;
    CGRect extent = extentInWindow(layer, *geometry, parentToWindow);
    auto [it, added] = m_placements.try_emplace(&view);
    Placement& placement = it->second;
    bool changed = added || ancestorChanged || reordered || placement.rect != extent;
    // A layer is also damaged when only its subviews came or went: those are found below.
    if (!changed && layer.isDamaged()) {
        Look look = lookOf(layer);
        changed = !(look == placement.look);
        if (changed)
            placement.look = std::move(look);
    } else if (changed) {
        placement.look = lookOf(layer);
    }
    if (changed) {
        if (!added)
            damage = unionRect(damage, placement.rect);
        damage = unionRect(damage, extent);
    }
    placement.rect = extent;
    placement.frame = m_frame;
    placement.order = ++m_order;

    // Subviews in painting order; one painted before a sibling it used to follow moved in the
    // stacking order, and is repainted whole.
    CGAffineTransform toWindow = concatAffine(geometry->toParent, parentToWindow);
    const auto& subviews = view.subviews();
    std::vector<View*> ordered;
    ordered.reserve(subviews.size());
    for (const auto& subview : subviews)
        ordered.push_back(subview.get());
    std::stable_sort(ordered.begin(), ordered.end(), [](View* a, View* b) { return a->layer().zPosition() < b->layer().zPosition(); });
    uint64_t latest = 0;
    CGRect subtree = extent;
    for (View* subview : ordered) {
        uint64_t previous = 0;
        if (auto found = m_placements.find(subview); found != m_placements.end() && found->second.frame + 1 == m_frame)
            previous = found->second.order;
        bool moved = previous != 0 && previous < latest;
        latest = std::max(latest, previous);
        collectDamage(*subview, toWindow, changed, moved, damage, subtree);
    }
    // The map's nodes stay put while the recursion adds placements, so placement is still valid.
    placement.subtree = subtree;
    parentSubtree = unionRect(parentSubtree, subtree);
    return changed;
}

PaintResult ViewPainter::paintFrame(View& root)
{
    if (!m_surface)
        return {};
    // Layers whose contents wait to be redrawn are redrawn first; that damages them.
    root.displayIfNeeded();
    if (m_paintedOnce && !root.needsRepaint() && !root.hasDamagedDescendants())
        return {};
    ++m_frame;
    CGRect damage = kNullRect;
    CGRect extent = kNullRect;
    collectDamage(root, kIdentity, false, false, damage, extent);
    // Views no longer shown leave their old place damaged.
    for (auto it = m_placements.begin(); it != m_placements.end();) {
        if (it->second.frame != m_frame) {
            damage = unionRect(damage, it->second.rect);
            it = m_placements.erase(it);
        } else {
            ++it;
        }
    }
    PixelRect rect = m_paintedOnce ? pixelRectOf(damage) : PixelRect { 0, 0, m_width, m_height };
    m_paintedOnce = true;
    PaintResult result = paintRect(root, rect);
    root.clearDamage();
    return result;
}

PaintResult ViewPainter::paintAll(View& root)
{
    if (!m_surface)
        return {};
    root.displayIfNeeded();
    ++m_frame;
    CGRect ignored = kNullRect;
    CGRect extent = kNullRect;
    collectDamage(root, kIdentity, true, false, ignored, extent);
    // Placements are kept (not rebuilt) for views still shown.
    std::erase_if(m_placements, [&](const auto& entry) { return entry.second.frame != m_frame; });
    m_paintedOnce = true;
    PaintResult result = paintRect(root, { 0, 0, m_width, m_height });
    root.clearDamage();
    return result;
}

bool ViewPainter::rootCovers(const View& root, PixelRect rect) const
{
    const Layer& layer = root.layer();
    const auto& background = layer.backgroundColor();
    if (layer.isHidden() || layer.presentedOpacity() < 1 || layer.mask() || !background || background->alpha < 1 || layer.cornerRadius() > 0)
        return false;
    std::optional<LayerGeometry> geometry = geometryOf(root, false);
    if (!geometry)
        return false;
    std::optional<PixelBox> box = pixelBoxOf(geometry->bounds, 0, 0, scaled(geometry->toParent, m_scale));
    return box && box->rect.x <= rect.x && box->rect.y <= rect.y && box->rect.x + box->rect.width >= rect.x + rect.width
        && box->rect.y + box->rect.height >= rect.y + rect.height;
}

PaintResult ViewPainter::paintRect(View& root, PixelRect rect)
{
    if (rect.isEmpty())
        return {};
    cairo_t* cr = cairo_create(m_surface);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    // Optimization: an opaque root covering the area replaces every pixel anyway.
    if (!rootCovers(root, rect)) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    setPaintQuality(cr);
    cairo_scale(cr, m_scale, m_scale);
    PaintContext context { cr, { rect.x / m_scale, rect.y / m_scale, rect.width / m_scale, rect.height / m_scale }, m_scale, {}, 0 };
    cairo_surface_flush(m_surface);
    pixman_image_t* pixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, m_width, m_height,
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface)), cairo_image_surface_get_stride(m_surface));
    context.surface = { pixels, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height };
    paintView(context, root, kIdentity, 1);
    if (pixels)
        pixman_image_unref(pixels);
    cairo_destroy(cr);
    // Boxes were written past Cairo, straight into the pixels.
    cairo_surface_mark_dirty(m_surface);
    cairo_surface_flush(m_surface);
    return { rect };
}

void ViewPainter::clear(std::optional<ZPRRGBA> colour)
{
    if (!m_surface)
        return;
    cairo_t* cr = cairo_create(m_surface);
    if (colour) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        setSourceColor(cr, *colour, 1);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
}

uint32_t ViewPainter::pixelAt(int x, int y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    return *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4);
}

std::optional<std::string> ViewPainter::writePNG(const std::string& path) const
{
    if (!m_surface)
        return "Nothing to write: the drawing surface is empty";
    return writeSurfacePNG(m_surface, path);
}

} // namespace zephra
