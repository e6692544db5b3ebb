#pragma once

// The bytecode bundle: the magic word, four bytes the reader skips, then units one after another.
// Each unit is a little-endian 32-bit length D and D bytes of data (a script the runtime prepared
// ahead of time, opaque here), padded so that the next length word starts a multiple of four bytes
// after the unit's data: next = offset + 4 + (D rounded up to a multiple of 4).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

inline constexpr size_t kBytecodeBundleFirstUnit = 8;

// Where one unit's data lies in the bundle.
struct BytecodeUnit {
    size_t offset;
    size_t length;
    bool operator==(const BytecodeUnit&) const = default;
};

// The units of a whole bundle in order. A length word cut short at the end counts as a length of
// 0. Throws std::out_of_range when a unit's data would run past the end, before any unit is
// handed out, so a damaged bundle never runs in part.
std::vector<BytecodeUnit> bytecodeBundleUnits(const uint8_t* bundle, size_t size);

// A bundle holding units in order. Throws std::length_error for a unit of 4 GiB or more.
std::string makeBytecodeBundle(const std::vector<std::string_view>& units);

} // namespace zephra
