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
#include "platform/ui/LayerContents.h"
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

// One step of a border drawing, in drawing order.
struct ZPRBorderFill {
    Path path;
    ZPRRGBA color;
    friend bool operator==(const ZPRBorderFill&, const ZPRBorderFill&) = default;
};
// Restricts later steps to the ring between the two outlines (even-odd rule).
struct ZPRBorderClip {
    Path outer;
    Path inner;
    friend bool operator==(const ZPRBorderClip&, const ZPRBorderClip&) = default;
};
struct ZPRBorderStroke {
    Path path;
    double width = 0;
    ZPRRGBA color;
    std::vector<double> dashPattern;
    friend bool operator==(const ZPRBorderStroke&, const ZPRBorderStroke&) = default;
};
using ZPRBorderDrawingStep = std::variant<ZPRBorderFill, ZPRBorderClip, ZPRBorderStroke>;

// A border image: drawing steps on a canvas of size points at scale pixels per point. With cap
// insets, the middle (one point each way) stretches and the caps keep their size.
class ZPRBorderImage final : public LayerContents {
public:
    CGSize size() const override { return m_size; }
    double scale() const { return m_scale; }
    bool isOpaque() const { return m_opaque; }
    const std::optional<UIEdgeInsets>& capInsets() const { return m_capInsets; }
    const std::vector<ZPRBorderDrawingStep>& steps() const { return m_steps; }

    ZPRBorderImage(CGSize size, double scale, bool opaque, std::optional<UIEdgeInsets> capInsets,
        std::vector<ZPRBorderDrawingStep> steps);

    friend bool operator==(const ZPRBorderImage&, const ZPRBorderImage&) = default;

private:
    CGSize m_size;
    double m_scale = 1;
    bool m_opaque = false;
    std::optional<UIEdgeInsets> m_capInsets;
    std::vector<ZPRBorderDrawingStep> m_steps;
};

// The border image for a view of viewSize, or none when there is nothing to draw (style unset, a
// dotted or dashed border with unequal sides, which logs "Unsupported dashed / dotted border
// style", or a dotted or dashed width of 0 or less). drawToEdge: the view clips to its bounds, so
// the background fills the whole rectangle. scale: device pixels per point (insets are rounded to it).
std::shared_ptr<const ZPRBorderImage> ZPRGetBorderImage(ZPRBorderStyle, CGSize viewSize, const ZPRCornerRadii&,
    const UIEdgeInsets& borderInsets, const ZPRBorderColors&, std::optional<ZPRRGBA> backgroundColor, bool drawToEdge,
    double scale);

} // namespace zephra
