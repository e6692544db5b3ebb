#include "platform/graphics/DrawingRaster.h"

#include "platform/graphics/CairoDrawing.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zephra {

namespace {

// Rasters of a few hundred distinct drawings (a border image of a rounded view is a few KB).
constexpr CacheLimits kRasterLimits { 4 * 1024 * 1024, 1024 };

size_t combine(size_t hash, size_t value)
{
    return hash * 0x9e3779b97f4a7c15ull + value;
}

size_t hashOf(double value)
{
    return std::hash<double> {}(value);
}

size_t hashOf(const ZPRRGBA& colour)
{
    return combine(combine(combine(hashOf(colour.red), hashOf(colour.green)), hashOf(colour.blue)), hashOf(colour.alpha));
}

// Enough of the drawing to tell most drawings apart cheaply: its size, caps and each step's kind,
// colour and outline length. Equal keys are compared whole.
size_t hashOf(const DrawingContents& drawing, double density)
{
    size_t hash = combine(combine(hashOf(drawing.size().width), hashOf(drawing.size().height)), hashOf(density));
    if (const auto& caps = drawing.capInsets())
        hash = combine(combine(combine(combine(hash, hashOf(caps->top)), hashOf(caps->left)), hashOf(caps->bottom)), hashOf(caps->right));
    for (const DrawingStep& step : drawing.steps()) {
        hash = combine(hash, step.index());
        if (const auto* fill = std::get_if<DrawingFill>(&step))
            hash = combine(combine(hash, hashOf(fill->color)), fill->path.elements().size());
        else if (const auto* stroke = std::get_if<DrawingStroke>(&step))
            hash = combine(combine(combine(hash, hashOf(stroke->color)), hashOf(stroke->width)), stroke->path.elements().size());
        else if (const auto* clip = std::get_if<DrawingClip>(&step))
            hash = combine(combine(hash, clip->outer.elements().size()), clip->inner.elements().size());
    }
    return hash;
}

// Where a cell begins along one axis: the raster's cap edges and the destination's.
struct Cells {
    int source[4];
    int placed[4];
};

// Splits one axis into caps and a stretching middle; none when the destination is smaller than
// the caps or the middle has nothing to stretch.
std::optional<Cells> cellsAlong(int rasterLength, double centerStart, double centerLength, int start, int end)
{
    Cells cells;
    const int first = std::clamp(static_cast<int>(std::lround(centerStart * rasterLength)), 0, rasterLength);
    const int last = std::clamp(static_cast<int>(std::lround((centerStart + centerLength) * rasterLength)), first, rasterLength);
    const int middle = (end - start) - first - (rasterLength - last);
    if (middle < 0 || (middle > 0 && last == first))
        return std::nullopt;
    cells.source[0] = 0;
    cells.source[1] = first;
    cells.source[2] = last;
    cells.source[3] = rasterLength;
    cells.placed[0] = start;
    cells.placed[1] = start + first;
    cells.placed[2] = end - (rasterLength - last);
    cells.placed[3] = end;
    return cells;
}

// The raster's size in pixels.
int rasterLength(double points, double density)
{
    return static_cast<int>(std::ceil(points * density - 1e-9));
}

} // namespace

struct DrawingRaster::Raster {
    cairo_surface_t* surface = nullptr;
    pixman_image_t* image = nullptr; // The same pixels; its transform is set only while a cell is drawn.
    int width = 0;
    int height = 0;
    ~Raster()
    {
        if (image)
            pixman_image_unref(image);
        if (surface)
            cairo_surface_destroy(surface);
    }
};

DrawingRaster::DrawingRaster()
    : m_rasters(kRasterLimits)
{
}

DrawingRaster::~DrawingRaster() = default;

std::shared_ptr<const DrawingRaster::Raster> DrawingRaster::raster(const std::shared_ptr<const DrawingContents>& drawing, double density)
{
    Key key { drawing, density, hashOf(*drawing, density) };
    if (std::optional<std::shared_ptr<const Raster>> found = m_rasters.object(key))
        return *found;
    auto made = std::make_shared<Raster>();
    made->width = rasterLength(drawing->size().width, density);
    made->height = rasterLength(drawing->size().height, density);
    if (made->width <= 0 || made->height <= 0 || made->width * made->height > kMaximumRasterPixels)
        return nullptr;
    made->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, made->width, made->height);
    if (cairo_surface_status(made->surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_t* cr = cairo_create(made->surface);
    setPaintQuality(cr);
    cairo_scale(cr, density, density);
    replayDrawing(cr, drawing->steps(), 1);
    cairo_destroy(cr);
    cairo_surface_flush(made->surface);
    made->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, made->width, made->height,
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(made->surface)), cairo_image_surface_get_stride(made->surface));
    if (!made->image)
        return nullptr;
    const size_t cost = static_cast<size_t>(cairo_image_surface_get_stride(made->surface)) * made->height;
    m_rasters.setObject(std::move(key), made, cost);
    return made;
}

bool DrawingRaster::paint(const DirectTarget& target, const std::shared_ptr<const DrawingContents>& drawing, const CGRect& center,
    const CGRect& bounds, const CGAffineTransform& t, double alpha)
{
    if (!drawing || t.b != 0 || t.c != 0 || !(t.a > 0) || std::fabs(t.a - t.d) > 1e-9 * t.a || !(alpha > 0))
        return false;
    // The caps keep their size, so one point of the drawing is one point of the view.
    const double density = t.a;
    // The view's box, on whole pixels (the drawing's own edges are antialiased inside it).
    const int x0 = static_cast<int>(std::lround(t.tx + t.a * bounds.x));
    const int y0 = static_cast<int>(std::lround(t.ty + t.d * bounds.y));
    const int x1 = static_cast<int>(std::lround(t.tx + t.a * (bounds.x + bounds.width)));
    const int y1 = static_cast<int>(std::lround(t.ty + t.d * (bounds.y + bounds.height)));
    if (x1 <= x0 || y1 <= y0)
        return false;
    const int width = rasterLength(drawing->size().width, density), height = rasterLength(drawing->size().height, density);
    if (width <= 0 || height <= 0 || width * height > kMaximumRasterPixels)
        return false;

    const bool stretchesWhole = center.x <= 0 && center.y <= 0 && center.x + center.width >= 1 && center.y + center.height >= 1;
    std::optional<Cells> columns, rows;
    if (stretchesWhole || center.width <= 0 || center.height <= 0) {
        // Drawn whole: only when it already has the view's size in pixels.
        if (x1 - x0 != width || y1 - y0 != height)
            return false;
        columns = Cells { { 0, 0, width, width }, { x0, x0, x1, x1 } };
        rows = Cells { { 0, 0, height, height }, { y0, y0, y1, y1 } };
    } else {
        columns = cellsAlong(width, center.x, center.width, x0, x1);
        rows = cellsAlong(height, center.y, center.height, y0, y1);
        if (!columns || !rows)
            return false;
    }
    std::shared_ptr<const Raster> found = raster(drawing, density);
    if (!found)
        return false;

    pixman_image_t* fade = nullptr;
    if (alpha < 1) {
        const pixman_color_t opacity { 0, 0, 0, static_cast<uint16_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 0xffff)) };
        fade = pixman_image_create_solid_fill(&opacity);
    }
    pixman_image_t* image = found->image;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int sx = columns->source[column], sw = columns->source[column + 1] - sx;
            const int sy = rows->source[row], sh = rows->source[row + 1] - sy;
            const int dx = columns->placed[column], dw = columns->placed[column + 1] - dx;
            const int dy = rows->placed[row], dh = rows->placed[row + 1] - dy;
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            const int cx0 = std::max(dx, target.x0), cy0 = std::max(dy, target.y0);
            const int cx1 = std::min(dx + dw, target.x1), cy1 = std::min(dy + dh, target.y1);
            if (cx0 >= cx1 || cy0 >= cy1)
                continue;
            if (sw == dw && sh == dh) {
                pixman_image_composite32(PIXMAN_OP_OVER, image, fade, target.image, sx + cx0 - dx, sy + cy0 - dy, 0, 0, cx0, cy0,
                    cx1 - cx0, cy1 - cy0);
                continue;
            }
            // A stretching cell samples its source by nearest pixel: the middle of a border image
            // is alike all along the stretch.
            pixman_transform_t stretch;
            pixman_transform_init_scale(&stretch, pixman_double_to_fixed(static_cast<double>(sw) / dw),
                pixman_double_to_fixed(static_cast<double>(sh) / dh));
            stretch.matrix[0][2] = pixman_int_to_fixed(sx);
            stretch.matrix[1][2] = pixman_int_to_fixed(sy);
            pixman_image_set_transform(image, &stretch);
            pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
            pixman_image_composite32(PIXMAN_OP_OVER, image, fade, target.image, cx0 - dx, cy0 - dy, 0, 0, cx0, cy0, cx1 - cx0, cy1 - cy0);
            pixman_image_set_transform(image, nullptr);
        }
    }
    if (fade)
        pixman_image_unref(fade);
    return true;
}

} // namespace zephra
