/*
 * Writes and checks the byte layout of prepared scripts. make emits the 24-byte fixed header, then
 * the build id zero-padded to a multiple of 8, the stencil and a closing zero. readHeader walks
 * the same parts in that order, refuses at the first wrong one, and reports where the stencil
 * lies. Neither compares the build id with the running engine, and the constructor keeps its bytes
 * unchecked.
 */
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

// Built with RTTI (unlike the adapter), so that callers may dynamic_cast prepared scripts.

namespace zephra::jsi {

namespace {

constexpr uint8_t kMagic[SpiderMonkeyPreparedScript::kMagicSize] = { 0xC0, 'Z', 'P', 'R', 'S', 'T', 'N', 'C' };
constexpr size_t kVersionOffset = SpiderMonkeyPreparedScript::kMagicSize;
constexpr size_t kBuildIdLengthOffset = kVersionOffset + 4;
constexpr size_t kDigestOffset = kBuildIdLengthOffset + 4;
// The version is at 8, the build id length at 12 and the digest at 16, so the build id starts at
// 24.
constexpr size_t kFixedHeaderSize = kDigestOffset + 8;

uint32_t readUint32(const uint8_t* bytes)
{
    // Little-endian: the bytes 01 02 00 00 read as 0x0201, which is 513.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint64_t readUint64(const uint8_t* bytes)
{
    return uint64_t(readUint32(bytes)) | uint64_t(readUint32(bytes + 4)) << 32;
}

void appendUint32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void appendUint64(std::string& out, uint64_t value)
{
    appendUint32(out, uint32_t(value));
    appendUint32(out, uint32_t(value >> 32));
}

size_t roundUpTo8(size_t size)
{
    // Rounds up to the next multiple of 8: 25 gives 32, and 24 stays 24.
    return (size + 7) & ~size_t(7);
}

uint64_t stencilDigest(const uint8_t* stencil, size_t size)
{
    return XXH3_64bits(stencil, size);
}

} // namespace

bool SpiderMonkeyPreparedScript::isPreparedScript(const uint8_t* data, size_t size)
{
    return data && size >= kMagicSize && std::memcmp(data, kMagic, kMagicSize) == 0;
}

std::optional<SpiderMonkeyPreparedScript::Header> SpiderMonkeyPreparedScript::readHeader(const uint8_t* data, size_t size, std::string& error)
{
    if (!isPreparedScript(data, size)) {
        error = "not a prepared script";
        return std::nullopt;
    }
    // Only the 4 version bytes need to be present before the version is checked. The full fixed
    // header is checked just after.
    if (size < kBuildIdLengthOffset) {
        error = "prepared script header is cut short";
        return std::nullopt;
    }
    // The version comes first: the rest of the layout depends on it.
    uint32_t version = readUint32(data + kVersionOffset);
    if (version != kFormatVersion) {
        error = "format version " + std::to_string(version) + " is not supported (this runtime reads version "
            + std::to_string(kFormatVersion) + ")";
        return std::nullopt;
    }
    if (size < kFixedHeaderSize) {
        error = "prepared script header is cut short";
        return std::nullopt;
    }
    size_t buildIdLength = readUint32(data + kBuildIdLengthOffset);
    // The stencil and its terminating zero follow the padded build id.
    if (buildIdLength > size - kFixedHeaderSize || roundUpTo8(kFixedHeaderSize + buildIdLength) >= size) {
        error = "prepared script header is cut short";
        return std::nullopt;
    }
    size_t stencilOffset = roundUpTo8(kFixedHeaderSize + buildIdLength);
    if (std::any_of(data + kFixedHeaderSize + buildIdLength, data + stencilOffset, [](uint8_t byte) { return byte != 0; })) {
        error = "prepared script header is damaged";
        return std::nullopt;
    }
    // The closing zero is not part of the stencil: a size of 100 with an offset of 40 gives 59
    // bytes.
    size_t stencilSize = size - stencilOffset - 1;
    uint64_t digest = readUint64(data + kDigestOffset);
    if (data[size - 1] != 0) {
        error = "its bytes are damaged (the prepared form does not end in its zero byte: cut short?)";
        return std::nullopt;
    }
    // The digest covers the stencil bytes alone, not the header or the build id.
    if (stencilDigest(data + stencilOffset, stencilSize) != digest) {
        error = "its bytes are damaged (the digest of the prepared form does not match)";
        return std::nullopt;
    }
    return Header { version, std::string(reinterpret_cast<const char*>(data + kFixedHeaderSize), buildIdLength), stencilOffset, stencilSize, digest };
}

std::string SpiderMonkeyPreparedScript::make(std::string_view buildId, const uint8_t* stencil, size_t stencilSize)
{
    std::string bytes(reinterpret_cast<const char*>(kMagic), kMagicSize);
    appendUint32(bytes, kFormatVersion);
    appendUint32(bytes, uint32_t(buildId.size()));
    appendUint64(bytes, stencilDigest(stencil, stencilSize));
    bytes.append(buildId);
    // The fixed header is 24 bytes, so this padding puts the stencil at a multiple of 8 from the
    // start, which is where readHeader looks for it.
    bytes.resize(roundUpTo8(bytes.size()), '\0');
    bytes.append(reinterpret_cast<const char*>(stencil), stencilSize);
    bytes.push_back('\0');
    return bytes;
}

SpiderMonkeyPreparedScript::SpiderMonkeyPreparedScript(std::shared_ptr<const Buffer> bytes, std::string sourceURL)
    : m_bytes(std::move(bytes))
    , m_sourceURL(std::move(sourceURL))
{
}

SpiderMonkeyPreparedScript::~SpiderMonkeyPreparedScript() = default;

} // namespace zephra::jsi
