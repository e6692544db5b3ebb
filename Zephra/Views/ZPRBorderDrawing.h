#pragma once

// Border geometry and the drawing a view's layer shows when its own border cannot represent the
// border: per-corner radii, per-side insets and colours, the rounded outline of a rectangle, and the
// border image as a list of drawing steps for the painter. When the corners fit, the image holds
// the caps and one stretchable point per axis, so one small drawing serves any view size.
//
// Threading: pure functions of their arguments; any thread.

#include "Zephra/Views/ZPRBorderStyle.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/DrawingContents.h"
#include "platform/ui/Path.h"

#include <optional>
#include <variant>
#include <vector>

namespace zephra {

struct ZPRCornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;
    friend bool operator==(const ZPRCornerRadii&, const ZPRCornerRadii&) = default;
};

// Horizontal and vertical radius of each corner.
using ZPRCornerInsets = CornerRadiiSizes;

struct ZPRBorderColors {
    std::optional<ZPRRGBA> top;
    std::optional<ZPRRGBA> left;
    std::optional<ZPRRGBA> bottom;
    std::optional<ZPRRGBA> right;
    friend bool operator==(const ZPRBorderColors&, const ZPRBorderColors&) = default;
};

bool ZPRCornerRadiiAreEqual(const ZPRCornerRadii&);
bool ZPRBorderInsetsAreEqual(const UIEdgeInsets&);
bool ZPRBorderColorsAreEqual(const ZPRBorderColors&);

// Each corner's radius reduced by the adjacent side insets, not below 0.
ZPRCornerInsets ZPRGetCornerInsets(const ZPRCornerRadii&, const UIEdgeInsets&);
// The rounded outline of rect with those corner radii (see Path::roundedRect).
Path ZPRPathCreateWithRoundedRect(const CGRect&, const ZPRCornerInsets&);

// The steps of a border drawing and the border image itself are the platform's vector contents.
using ZPRBorderFill = DrawingFill;
using ZPRBorderClip = DrawingClip;
using ZPRBorderStroke = DrawingStroke;
using ZPRBorderDrawingStep = DrawingStep;
using ZPRBorderImage = DrawingContents;

// The border image for a view of viewSize, or none when there is nothing to draw (style unset, a
// dotted or dashed border with unequal sides, which logs "Unsupported dashed / dotted border
// style", or a dotted or dashed width of 0 or less). drawToEdge: the view clips to its bounds, so
// the background fills the whole rectangle. scale: device pixels per point (insets are rounded to it).
std::shared_ptr<const ZPRBorderImage> ZPRGetBorderImage(ZPRBorderStyle, CGSize viewSize, const ZPRCornerRadii&,
    const UIEdgeInsets& borderInsets, const ZPRBorderColors&, std::optional<ZPRRGBA> backgroundColor, bool drawToEdge,
    double scale);

} // namespace zephra
