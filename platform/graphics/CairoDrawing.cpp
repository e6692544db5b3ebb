#include "platform/graphics/CairoDrawing.h"

#include <algorithm>
#include <cmath>

namespace zephra {

namespace {

// How far (destination units) the outer cells of a nine-slice reach past the destination.
constexpr double kOuterMargin = 1;

// startsSubpath: the arc opens a new outline instead of joining the previous one with a line.
void appendArc(cairo_t* cr, const Path::EllipticalArc& arc, bool startsSubpath)
{
    if (startsSubpath)
        cairo_new_sub_path(cr);
    if (arc.radiusX <= 0 || arc.radiusY <= 0) {
        // A flat ellipse: the arc collapses onto the line between its end points.
        auto pointAt = [&](double angle) {
            return CGPoint { arc.center.x + arc.radiusX * std::cos(angle), arc.center.y + arc.radiusY * std::sin(angle) };
        };
        CGPoint start = pointAt(arc.startAngle);
        CGPoint end = pointAt(arc.endAngle);
        if (cairo_has_current_point(cr) && !startsSubpath)
            cairo_line_to(cr, start.x, start.y);
        else
            cairo_move_to(cr, start.x, start.y);
        cairo_line_to(cr, end.x, end.y);
        return;
    }
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, arc.center.x, arc.center.y);
    cairo_scale(cr, arc.radiusX, arc.radiusY);
    cairo_arc(cr, 0, 0, 1, arc.startAngle, arc.endAngle);
    cairo_set_matrix(cr, &saved);
}

} // namespace

void setPaintQuality(cairo_t* cr)
{
    cairo_set_tolerance(cr, 0.25);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
}

void appendCairoPath(cairo_t* cr, const Path& path)
{
    // An arc opening the path, or following a close, starts an outline of its own (so the subpaths
    // of appended paths stay separate).
    bool startsSubpath = true;
    for (const Path::Element& element : path.elements()) {
        if (const auto* move = std::get_if<Path::MoveTo>(&element))
            cairo_move_to(cr, move->point.x, move->point.y);
        else if (const auto* line = std::get_if<Path::LineTo>(&element))
            cairo_line_to(cr, line->point.x, line->point.y);
        else if (const auto* arc = std::get_if<Path::EllipticalArc>(&element))
            appendArc(cr, *arc, startsSubpath);
        startsSubpath = std::holds_alternative<Path::Close>(element);
        if (startsSubpath)
            cairo_close_path(cr);
    }
}

void appendRoundedRect(cairo_t* cr, const CGRect& rect, double radius)
{
    radius = std::min({ radius, rect.width / 2, rect.height / 2 });
    if (!(radius > 0)) {
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    const double left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, left + radius, top + radius, radius, M_PI, 1.5 * M_PI);
    cairo_arc(cr, right - radius, top + radius, radius, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, 0.5 * M_PI);
    cairo_arc(cr, left + radius, bottom - radius, radius, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
}

void setSourceColor(cairo_t* cr, const ZPRRGBA& color, double alpha)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, std::clamp(color.alpha * alpha, 0.0, 1.0));
}

void replayDrawing(cairo_t* cr, const std::vector<DrawingStep>& steps, double alpha)
{
    cairo_save(cr);
    for (const DrawingStep& step : steps) {
        cairo_new_path(cr);
        if (const auto* fill = std::get_if<DrawingFill>(&step)) {
            appendCairoPath(cr, fill->path);
            setSourceColor(cr, fill->color, alpha);
            cairo_fill(cr);
        } else if (const auto* clip = std::get_if<DrawingClip>(&step)) {
            appendCairoPath(cr, clip->outer);
            appendCairoPath(cr, clip->inner);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        } else if (const auto* stroke = std::get_if<DrawingStroke>(&step)) {
            if (!(stroke->width > 0))
                continue;
            appendCairoPath(cr, stroke->path);
            setSourceColor(cr, stroke->color, alpha);
            cairo_set_line_width(cr, stroke->width);
            bool dashed = !stroke->dashPattern.empty()
                && std::all_of(stroke->dashPattern.begin(), stroke->dashPattern.end(), [](double d) { return d > 0 && std::isfinite(d); });
            if (dashed)
                cairo_set_dash(cr, stroke->dashPattern.data(), static_cast<int>(stroke->dashPattern.size()), 0);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

void drawNineSlice(cairo_t* cr, CGSize size, const CGRect& center, const CGRect& destination,
    const std::function<void(cairo_t*)>& draw)
{
    if (!(size.width > 0) || !(size.height > 0) || !(destination.width > 0) || !(destination.height > 0))
        return;
    const bool stretchesWhole = center.x <= 0 && center.y <= 0 && center.x + center.width >= 1 && center.y + center.height >= 1;
    if (stretchesWhole || center.width <= 0 || center.height <= 0) {
        cairo_save(cr);
        cairo_translate(cr, destination.x, destination.y);
        cairo_scale(cr, destination.width / size.width, destination.height / size.height);
        draw(cr);
        cairo_restore(cr);
        return;
    }
    // Cell edges along one axis, in the contents and in the destination.
    auto edges = [](double length, double start, double extent, double target, double (&source)[4], double (&placed)[4]) {
        double first = std::clamp(start, 0.0, 1.0) * length;
        double last = std::clamp(1 - start - extent, 0.0, 1.0) * length;
        double fit = first + last > target ? target / (first + last) : 1;
        source[0] = 0;
        source[1] = first;
        source[2] = length - last;
        source[3] = length;
        placed[0] = 0;
        placed[1] = first * fit;
        placed[2] = target - last * fit;
        placed[3] = target;
    };
    double sx[4], dx[4], sy[4], dy[4];
    edges(size.width, center.x, center.width, destination.width, sx, dx);
    edges(size.height, center.y, center.height, destination.height, sy, dy);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sw = sx[column + 1] - sx[column], sh = sy[row + 1] - sy[row];
            double dw = dx[column + 1] - dx[column], dh = dy[row + 1] - dy[row];
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            cairo_save(cr);
            cairo_translate(cr, destination.x + dx[column], destination.y + dy[row]);
            // Neighbouring cells share an edge. Clipped without antialiasing, each pixel there
            // belongs to exactly one cell, so no faint seam of partial coverage shows (as it would
            // when the view is rotated or an edge falls between pixels). The outer sides reach a
            // little past the destination so the drawing's own antialiased edge is kept; nothing
            // is drawn beyond the contents there.
            const double left = column == 0 ? -kOuterMargin : 0, top = row == 0 ? -kOuterMargin : 0;
            const double right = column == 2 ? dw + kOuterMargin : dw, bottom = row == 2 ? dh + kOuterMargin : dh;
            const cairo_antialias_t antialias = cairo_get_antialias(cr);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_rectangle(cr, left, top, right - left, bottom - top);
            cairo_clip(cr);
            cairo_set_antialias(cr, antialias);
            cairo_scale(cr, dw / sw, dh / sh);
            cairo_translate(cr, -sx[column], -sy[row]);
            draw(cr);
            cairo_restore(cr);
        }
    }
}

} // namespace zephra
