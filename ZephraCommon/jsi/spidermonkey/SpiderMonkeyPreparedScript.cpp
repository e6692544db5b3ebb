#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"

#include <cstring>

// Built with RTTI (unlike the adapter), so that callers may dynamic_cast prepared scripts.

namespace zephra::jsi {

namespace {

constexpr uint8_t kMagic[SpiderMonkeyPreparedScript::kMagicSize] = { 0xC0, 'Z', 'P', 'R', 'S', 'T', 'N', 'C' };
constexpr size_t kFixedHeaderSize = SpiderMonkeyPreparedScript::kMagicSize + 8;

uint32_t readUint32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void appendUint32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

size_t roundUpTo8(size_t size)
{
    return (size + 7) & ~size_t(7);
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
    if (size < kFixedHeaderSize) {
        error = "prepared script header is cut short";
        return std::nullopt;
    }
    uint32_t version = readUint32(data + kMagicSize);
    uint32_t buildIdLength = readUint32(data + kMagicSize + 4);
    size_t stencilOffset = roundUpTo8(kFixedHeaderSize + size_t(buildIdLength));
    if (buildIdLength > size || stencilOffset > size) {
        error = "prepared script header is cut short";
        return std::nullopt;
    }
    return Header { version, std::string(reinterpret_cast<const char*>(data + kFixedHeaderSize), buildIdLength), stencilOffset };
}

std::string SpiderMonkeyPreparedScript::makeHeader(std::string_view buildId)
{
    std::string header(reinterpret_cast<const char*>(kMagic), kMagicSize);
    appendUint32(header, kFormatVersion);
    appendUint32(header, uint32_t(buildId.size()));
    header.append(buildId);
    header.resize(roundUpTo8(header.size()), '\0');
    return header;
}

SpiderMonkeyPreparedScript::SpiderMonkeyPreparedScript(std::shared_ptr<const Buffer> bytes, std::string sourceURL)
    : m_bytes(std::move(bytes))
    , m_sourceURL(std::move(sourceURL))
{
}

SpiderMonkeyPreparedScript::~SpiderMonkeyPreparedScript() = default;

} // namespace zephra::jsi
