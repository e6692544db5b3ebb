#pragma once

// The border props of a view as the script set them, and their resolution into per-side insets,
// per-corner radii and per-side colours. A negative width or radius means unset, so the more
// general value applies. Start and end follow the layout direction; with the "swap left and right"
// setting on, left and right props are read as start and end.
//
// Threading: values and pure functions; any thread.

#include "Zephra/Views/ZPRBorderDrawing.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <optional>

namespace zephra {

struct ZPRBorderValues {
    double radius = -1;
    double topLeftRadius = -1;
    double topRightRadius = -1;
    double topStartRadius = -1;
    double topEndRadius = -1;
    double bottomLeftRadius = -1;
    double bottomRightRadius = -1;
    double bottomStartRadius = -1;
    double bottomEndRadius = -1;

    std::optional<ZPRColor> topColor;
    std::optional<ZPRColor> rightColor;
    std::optional<ZPRColor> bottomColor;
    std::optional<ZPRColor> leftColor;
    std::optional<ZPRColor> startColor;
    std::optional<ZPRColor> endColor;
    std::optional<ZPRColor> color;

    double topWidth = -1;
    double rightWidth = -1;
    double bottomWidth = -1;
    double leftWidth = -1;
    double startWidth = -1;
    double endWidth = -1;
    double width = -1;
};

enum class ZPRLeftAndRightInRTL { Keep, Swap };

// How the resolution reads direction: whether the view lays out right to left, and the setting.
struct ZPRBorderDirection {
    bool isRTL = false;
    ZPRLeftAndRightInRTL leftAndRight = ZPRLeftAndRightInRTL::Swap;
};

UIEdgeInsets ZPRResolveBorderInsets(const ZPRBorderValues&, ZPRBorderDirection);
// Radii for a view of size; neighbouring corners are scaled down together so they never overlap.
ZPRCornerRadii ZPRResolveCornerRadii(const ZPRBorderValues&, ZPRBorderDirection, CGSize size);
ZPRBorderColors ZPRResolveBorderColors(const ZPRBorderValues&, ZPRBorderDirection, const ZPRColorAppearance&);

} // namespace zephra
