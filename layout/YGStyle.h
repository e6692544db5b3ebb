#pragma once

#include "layout/YGEnums.h"

#include <array>

namespace zephra {

// Every style value of one node, as set; nothing here is resolved against a container.
struct YGStyle {
    YGDirection direction = YGDirection::Inherit;
    YGFlexDirection flexDirection = YGFlexDirection::Column;
    YGJustify justifyContent = YGJustify::FlexStart;
    YGAlign alignContent = YGAlign::FlexStart;
    YGAlign alignItems = YGAlign::Stretch;
    YGAlign alignSelf = YGAlign::Auto;
    YGPositionType positionType = YGPositionType::Relative;
    YGWrap flexWrap = YGWrap::NoWrap;
    YGOverflow overflow = YGOverflow::Visible;
    YGDisplay display = YGDisplay::Flex;

    float flex = YGUndefined;
    float flexGrow = YGUndefined;
    float flexShrink = YGUndefined;
    YGValue flexBasis;
    float aspectRatio = YGUndefined;

    // Indexed by 0 width, 1 height.
    std::array<YGValue, 2> dimensions {};
    std::array<YGValue, 2> minDimensions {};
    std::array<YGValue, 2> maxDimensions {};
    // Whether any slot of an edge array was ever set; lets layout skip resolving empty arrays.
    bool hasMargin = false;
    bool hasPadding = false;
    bool hasBorder = false;
    bool hasPosition = false;
    // Indexed by YGGutter.
    std::array<YGValue, 3> gap {};
    // Indexed by YGEdge. Last, as most nodes never set them: what every layout reads above stays
    // within the first cache lines.
    std::array<YGValue, 9> margin {};
    std::array<YGValue, 9> padding {};
    std::array<YGValue, 9> border {};
    std::array<YGValue, 9> position {};

    // `flex` > 0 grows by its value from a zero basis; `flex` < 0 shrinks by its negation.
    float resolvedFlexGrow() const
    {
        if (isDefined(flexGrow))
            return flexGrow;
        return isDefined(flex) && flex > 0 ? flex : 0;
    }
    float resolvedFlexShrink() const
    {
        if (isDefined(flexShrink))
            return flexShrink;
        return isDefined(flex) && flex < 0 ? -flex : 0;
    }
    YGValue resolvedFlexBasis() const
    {
        if (flexBasis.unit != YGUnit::Undefined && flexBasis.unit != YGUnit::Auto)
            return flexBasis;
        if (isDefined(flex) && flex > 0)
            return YGValue::point(0);
        return YGValue::autoValue();
    }
};

} // namespace zephra
