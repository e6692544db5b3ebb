#pragma once

// Conversions between dynamic (the bridge's value) and script values. Both keep an explicit stack
// of containers still to fill instead of recursing, so deeply nested data never exhausts the
// native stack.

#include "ZephraCommon/jsi/jsi/jsi.h"
#include "dynamic/dynamic.h"

#include <cstddef>

namespace zephra::jsi {

// The longest script array dynamicFromScriptValue converts. A longer array (typically a sparse one
// such as `a.length = 4e9`) would need that many nulls; it is refused with a JSError instead.
inline constexpr size_t kMaxConvertibleArrayLength = size_t(1) << 22;

// null, booleans, numbers (64-bit integers become doubles, so magnitudes above 2^53 round) and
// strings (from UTF-8) map to their script forms; arrays become script arrays and objects plain
// objects whose members are own data properties in the object's key order (a key "__proto__" is an
// ordinary property, never the prototype).
Value scriptValueFromDynamic(Runtime& runtime, const dynamic& value);

// undefined and null give null, numbers give doubles, strings their UTF-8 text. Arrays give arrays
// (undefined elements become null); other objects, host objects included, give objects of their own
// enumerable string-keyed properties, where undefined properties are left out and functions become
// null. Throws JSError for a function, symbol or BigInt met where no property holds it, for an
// object that contains itself, and for an array longer than kMaxConvertibleArrayLength.
dynamic dynamicFromScriptValue(Runtime& runtime, const Value& value);

} // namespace zephra::jsi
