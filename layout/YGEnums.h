#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The flexbox engine's value types. Enumerator numbers match the numbers the script-side value
// conversions produce, so a converted prop can be cast straight to its enumeration.
namespace zephra {

enum class YGFlexDirection : uint8_t { Column = 0,
    ColumnReverse = 1,
    Row = 2,
    RowReverse = 3 };
enum class YGJustify : uint8_t { FlexStart = 0,
    Center = 1,
    FlexEnd = 2,
    SpaceBetween = 3,
    SpaceAround = 4,
    SpaceEvenly = 5 };
enum class YGAlign : uint8_t {
    Auto = 0,
    FlexStart = 1,
    Center = 2,
    FlexEnd = 3,
    Stretch = 4,
    Baseline = 5,
    SpaceBetween = 6,
    SpaceAround = 7,
    SpaceEvenly = 8,
};
enum class YGDirection : uint8_t { Inherit = 0,
    LTR = 1,
    RTL = 2 };
enum class YGPositionType : uint8_t { Static = 0,
    Relative = 1,
    Absolute = 2 };
enum class YGWrap : uint8_t { NoWrap = 0,
    Wrap = 1,
    WrapReverse = 2 };
enum class YGOverflow : uint8_t { Visible = 0,
    Hidden = 1,
    Scroll = 2 };
enum class YGDisplay : uint8_t { Flex = 0,
    None = 1 };
enum class YGUnit : uint8_t { Undefined = 0,
    Point = 1,
    Percent = 2,
    Auto = 3 };
// Indexes of the nine edge slots; the order is the one the shadow tree's edge arrays use.
enum class YGEdge : uint8_t { Left = 0,
    Top,
    Right,
    Bottom,
    Start,
    End,
    Horizontal,
    Vertical,
    All };
enum class YGGutter : uint8_t { Column = 0,
    Row = 1,
    All = 2 };
enum class YGMeasureMode : uint8_t { Undefined = 0,
    Exactly = 1,
    AtMost = 2 };

inline constexpr float YGUndefined = std::numeric_limits<float>::quiet_NaN();

inline bool isUndefined(float value)
{
    return std::isnan(value);
}

inline bool isDefined(float value)
{
    return !std::isnan(value);
}

// Two floats are the same value when both are undefined or they compare equal.
inline bool sameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A style length: a number with a unit. Undefined and auto carry no number.
struct YGValue {
    float value = YGUndefined;
    YGUnit unit = YGUnit::Undefined;

    static YGValue point(float v) { return isUndefined(v) ? YGValue {} : YGValue { v, YGUnit::Point }; }
    static YGValue percent(float v) { return isUndefined(v) ? YGValue {} : YGValue { v, YGUnit::Percent }; }
    static YGValue autoValue() { return { YGUndefined, YGUnit::Auto }; }

    bool isDefinedUnit() const { return unit != YGUnit::Undefined; }

    friend bool operator==(const YGValue& a, const YGValue& b)
    {
        if (a.unit != b.unit)
            return false;
        return a.unit == YGUnit::Undefined || a.unit == YGUnit::Auto || a.value == b.value;
    }
};

struct YGSize {
    float width = 0;
    float height = 0;
};

} // namespace zephra
