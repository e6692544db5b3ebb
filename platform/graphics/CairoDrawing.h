#pragma once

// Small bridges from the view model's descriptions to Cairo: paths, rounded rectangles, colours,
// vector drawing steps and nine-slice stretching of contents.
//
// Threading: whatever thread owns the Cairo context.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/DrawingContents.h"
#include "platform/ui/Path.h"

#include <cairo.h>

#include <functional>

namespace zephra {

// The painter's flattening tolerance and antialiasing: a quarter pixel of flattening error is
// invisible and halves the edges of small arcs. Every context that rasterises view shapes uses it,
// so shapes drawn ahead (masks) match shapes drawn in place.
void setPaintQuality(cairo_t*);
// Appends the path's elements to the context's current path.
void appendCairoPath(cairo_t*, const Path&);
// Appends a rectangle with one radius at every corner, clamped to half the shorter side.
void appendRoundedRect(cairo_t*, const CGRect&, double radius);
void setSourceColor(cairo_t*, const ZPRRGBA&, double alpha);
// Replays drawing steps in the canvas's coordinates; clips made by the steps end with the replay.
void replayDrawing(cairo_t*, const std::vector<DrawingStep>&, double alpha);

// Draws contents of contentsSize (points) into destination: the part center (unit coordinates of
// the contents) stretches, the rest keeps its size (shrunk in proportion when the destination is
// smaller than the fixed parts). draw paints the contents in their own coordinates.
void drawNineSlice(cairo_t*, CGSize contentsSize, const CGRect& center, const CGRect& destination,
    const std::function<void(cairo_t*)>& draw);

} // namespace zephra
