#pragma once

// A script prepared by the SpiderMonkey runtime: the engine's encoded compiled form (a stencil)
// behind a header of our own, so that bytes can be recognised, and foreign or stale ones refused
// with a clear error instead of reaching the engine's decoder.
//
// Layout, all integers little-endian:
//   8 bytes   magic: 0xC0 "ZPRSTNC" (0xC0 never starts UTF-8 text, so no script text matches)
//   4 bytes   format version
//   4 bytes   length N of the engine build id
//   N bytes   engine build id, then zero padding to a multiple of 8
//   rest      the encoded stencil

#include "ZephraCommon/jsi/jsi/jsi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephra::jsi {

class SpiderMonkeyPreparedScript final : public PreparedJavaScript {
public:
    static constexpr uint32_t kFormatVersion = 1;
    static constexpr size_t kMagicSize = 8;

    // Whether the bytes begin like a prepared script (script text never does). Says nothing of
    // whether this build can run them; evaluation checks that.
    static bool isPreparedScript(const uint8_t* data, size_t size);

    // Header fields read from bytes that begin like a prepared script; an empty result with the
    // reason in error when the header is cut short.
    struct Header {
        uint32_t formatVersion;
        std::string buildId;
        size_t stencilOffset;
    };
    static std::optional<Header> readHeader(const uint8_t* data, size_t size, std::string& error);
    // The header for a stencil made by the engine build buildId.
    static std::string makeHeader(std::string_view buildId);

    // bytes holds a whole prepared script (header and stencil).
    SpiderMonkeyPreparedScript(std::shared_ptr<const Buffer> bytes, std::string sourceURL);
    ~SpiderMonkeyPreparedScript() override;

    // The bytes to store, for instance as a unit of a bytecode bundle.
    const std::shared_ptr<const Buffer>& bytes() const { return m_bytes; }
    const std::string& sourceURL() const { return m_sourceURL; }

private:
    std::shared_ptr<const Buffer> m_bytes;
    std::string m_sourceURL;
};

} // namespace zephra::jsi
