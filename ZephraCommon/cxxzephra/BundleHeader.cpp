/*
 * Copies up to twelve leading bytes of a bundle into a zero-filled header, then classifies it by
 * its first little-endian word.
 */
#include "ZephraCommon/cxxzephra/BundleHeader.h"

#include <algorithm>
#include <cstring>

namespace zephra {

BundleHeader bundleHeader(const void* bytes, size_t size)
{
    BundleHeader header {};
    // A null pointer copies nothing and leaves the header zero-filled; input longer than the
    // header is cut at twelve bytes.
    if (bytes)
        std::memcpy(header.data(), bytes, std::min(size, header.size()));
    return header;
}

BundleKind bundleKindFromHeader(const BundleHeader& header)
{
    switch (readLittleEndian32(header.data())) {
    case kRAMBundleMagic:
        return BundleKind::IndexedRAMBundle;
    case kBytecodeBundleMagic:
        return BundleKind::BytecodeBundle;
    default:
        return BundleKind::PlainScript;
    }
}

} // namespace zephra
