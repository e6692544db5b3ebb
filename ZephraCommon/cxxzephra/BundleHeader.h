#pragma once

// What kind of script bundle a file is, told by its first 32-bit word (little-endian).

#include <array>
#include <cstddef>
#include <cstdint>

namespace zephra {

inline constexpr uint32_t kRAMBundleMagic = 0x5A2E91C7;
inline constexpr uint32_t kBytecodeBundleMagic = 0xFFE7C3C3;
inline constexpr size_t kBundleHeaderSize = 12;

enum class BundleKind : uint32_t {
    // Script text, or anything else the runtime recognises by itself.
    PlainScript = 0,
    IndexedRAMBundle = 1,
    BytecodeBundle = 2,
};

// The first twelve bytes of a bundle, zero-filled when the bundle is shorter.
using BundleHeader = std::array<uint8_t, kBundleHeaderSize>;

BundleHeader bundleHeader(const void* bytes, size_t size);
BundleKind bundleKindFromHeader(const BundleHeader& header);

// Reads a little-endian 32-bit word; bytes must hold at least four.
inline uint32_t readLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace zephra
