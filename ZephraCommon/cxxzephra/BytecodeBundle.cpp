/*
 * Writes and reads the bytecode bundle layout. makeBytecodeBundle emits the magic and a zero word,
 * then each unit as a length word, its data and zero padding. bytecodeBundleUnits walks the same
 * layout from offset 8 and collects every unit first, throwing before returning anything if one
 * overruns the end.
 */
#include "ZephraCommon/cxxzephra/BytecodeBundle.h"

#include "ZephraCommon/cxxzephra/BundleHeader.h"

#include <limits>
#include <stdexcept>

namespace zephra {

namespace {

size_t roundUpToWord(size_t bytes)
{
    // For example, 5 gives 8, 4 stays 4 and 0 stays 0.
    return (bytes + 3) / 4 * 4;
}

void appendLittleEndian32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

std::vector<BytecodeUnit> bytecodeBundleUnits(const uint8_t* bundle, size_t size)
{
    std::vector<BytecodeUnit> units;
    // Offsets stay below size + 8 + 2^32, so they cannot wrap in 64 bits.
    for (size_t offset = kBytecodeBundleFirstUnit; offset < size;) {
        // With fewer than four bytes left, the length reads as 0. The start then lies past size,
        // so such a trailing fragment is always refused.
        size_t length = size - offset >= 4 ? readLittleEndian32(bundle + offset) : 0;
        size_t start = offset + 4;
        // The test compares against size - start rather than adding start + length, so it cannot
        // overflow.
        if (start > size || length > size - start)
            throw std::out_of_range("Bytecode bundle unit at offset " + std::to_string(offset) + " with length "
                + std::to_string(length) + " runs past the end of the " + std::to_string(size) + "-byte bundle");
        units.push_back({ start, length });
        offset = start + roundUpToWord(length);
    }
    return units;
}

std::string makeBytecodeBundle(const std::vector<std::string_view>& units)
{
    std::string bundle;
    appendLittleEndian32(bundle, kBytecodeBundleMagic);
    // The second word is written as zero; the reader skips it.
    appendLittleEndian32(bundle, 0);
    for (std::string_view unit : units) {
        if (unit.size() > std::numeric_limits<uint32_t>::max())
            throw std::length_error("A bytecode bundle unit must be smaller than 4 GiB");
        appendLittleEndian32(bundle, static_cast<uint32_t>(unit.size()));
        bundle.append(unit);
        bundle.append(roundUpToWord(unit.size()) - unit.size(), '\0');
    }
    return bundle;
}

} // namespace zephra
