#pragma once

// Numeric conversions without undefined behaviour: values outside the target's range saturate to
// its bounds and NaN becomes 0.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace zephra {

template <typename To, typename From>
constexpr To ZPRSaturatingCast(From value)
{
    static_assert(std::is_arithmetic_v<To> && std::is_arithmetic_v<From>);
    if constexpr (std::is_same_v<To, bool>) {
        return value != From {};
    } else if constexpr (std::is_floating_point_v<To>) {
        return static_cast<To>(value);
    } else if constexpr (std::is_floating_point_v<From>) {
        if (std::isnan(value))
            return 0;
        // The bounds as From; for 64-bit targets the upper bound rounds up to 2^63 or 2^64, which
        // is itself out of range, hence >=.
        constexpr From lowest = static_cast<From>(std::numeric_limits<To>::lowest());
        constexpr From highest = static_cast<From>(std::numeric_limits<To>::max());
        if (value <= lowest)
            return std::numeric_limits<To>::lowest();
        if (value >= highest)
            return std::numeric_limits<To>::max();
        return static_cast<To>(value);
    } else if constexpr (std::is_same_v<From, bool>) {
        return value ? 1 : 0;
    } else {
        if (std::cmp_less(value, std::numeric_limits<To>::lowest()))
            return std::numeric_limits<To>::lowest();
        if (std::cmp_greater(value, std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
        return static_cast<To>(value);
    }
}

// The same for enumerations, through their underlying type.
template <typename To, typename From>
constexpr To ZPRNumberCast(From value)
{
    if constexpr (std::is_enum_v<To>)
        return static_cast<To>(ZPRSaturatingCast<std::underlying_type_t<To>>(value));
    else
        return ZPRSaturatingCast<To>(value);
}

} // namespace zephra
