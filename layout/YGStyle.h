#pragma once

#include "layout/YGEnums.h"

#include <array>
#include <memory>

namespace zephra {

// The per-edge values of a style, indexed by YGEdge.
struct YGEdgeValues {
    std::array<YGValue, 9> margin {};
    std::array<YGValue, 9> padding {};
    std::array<YGValue, 9> border {};
    std::array<YGValue, 9> position {};
};

inline const YGEdgeValues kNoEdgeValues {};

// Keeps a style's edge values out of line, made on the first write: most nodes set none, and
// without them a node is small enough that large trees stay in cache. Copies are deep.
class YGEdgeValuesHolder {
public:
    YGEdgeValuesHolder() = default;
    YGEdgeValuesHolder(const YGEdgeValuesHolder& other)
        : m_values(other.m_values ? std::make_unique<YGEdgeValues>(*other.m_values) : nullptr)
    {
    }
    YGEdgeValuesHolder& operator=(const YGEdgeValuesHolder& other)
    {
        if (this != &other)
            m_values = other.m_values ? std::make_unique<YGEdgeValues>(*other.m_values) : nullptr;
        return *this;
    }
    YGEdgeValuesHolder(YGEdgeValuesHolder&&) noexcept = default;
    YGEdgeValuesHolder& operator=(YGEdgeValuesHolder&&) noexcept = default;

    const YGEdgeValues& get() const { return m_values ? *m_values : kNoEdgeValues; }
    YGEdgeValues& mutableValues()
    {
        if (!m_values)
            m_values = std::make_unique<YGEdgeValues>();
        return *m_values;
    }

private:
    std::unique_ptr<YGEdgeValues> m_values;
};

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

    // Indexes of the per-axis arrays below.
    static constexpr size_t kWidth = 0;
    static constexpr size_t kHeight = 1;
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
    YGEdgeValuesHolder edges;

    const YGValue& width() const { return dimensions[kWidth]; }
    const YGValue& height() const { return dimensions[kHeight]; }
    const YGValue& minWidth() const { return minDimensions[kWidth]; }
    const YGValue& minHeight() const { return minDimensions[kHeight]; }
    const YGValue& maxWidth() const { return maxDimensions[kWidth]; }
    const YGValue& maxHeight() const { return maxDimensions[kHeight]; }

    const std::array<YGValue, 9>& margin() const { return edges.get().margin; }
    const std::array<YGValue, 9>& padding() const { return edges.get().padding; }
    const std::array<YGValue, 9>& border() const { return edges.get().border; }
    const std::array<YGValue, 9>& position() const { return edges.get().position; }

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
