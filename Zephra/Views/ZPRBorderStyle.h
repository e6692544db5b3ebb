/*
 * Border line styles and corner curve kinds, as 64-bit integer enumerations.
 */
#pragma once

#include <cstdint>

namespace zephra {

enum class ZPRBorderStyle : int64_t { Unset = 0, Solid = 1, Dotted = 2, Dashed = 3 };

enum class ZPRBorderCurve : int64_t { Continuous = 0, Circular = 1 };

} // namespace zephra
