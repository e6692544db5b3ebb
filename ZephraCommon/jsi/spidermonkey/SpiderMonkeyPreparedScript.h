#pragma once

// A script prepared by the SpiderMonkey runtime: the engine's encoded compiled form (a stencil)
// behind a header of our own, so that bytes can be recognised, and foreign, stale or damaged ones
// refused with a clear error instead of reaching the engine's decoder, which trusts its input.
//
// Layout, all integers little-endian:
//   8 bytes   magic: 0xC0 "ZPRSTNC" (0xC0 never starts UTF-8 text, so no script text matches)
//   4 bytes   format version
//   4 bytes   length N of the engine build id
//   8 bytes   digest of the encoded stencil (XXH3, 64 bits)
//   N bytes   engine build id, then zero padding to a multiple of 8
//   S bytes   the encoded stencil
//   1 byte    zero: the bytes end like a C string, so a bundle's unit reaches the runtime as a
//             big string without the copy that appending the terminator would cost
//
// The stencil keeps inner functions lazy, as the engine compiles text by default: they are
// compiled from the source text when first called. The engine's encoding carries that text, so
// a prepared script needs nothing beside it.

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
    static constexpr uint32_t kFormatVersion = 3;
    static constexpr size_t kMagicSize = 8;

    // Whether the bytes begin like a prepared script (script text never does). Says nothing of
    // whether this build can run them; readHeader and evaluation check that.
    static bool isPreparedScript(const uint8_t* data, size_t size);

    // The header of bytes that begin like a prepared script, once the bytes are known to be whole:
    // the version is this format's, the header is not cut short, and the stencil matches its
    // digest. Otherwise an empty result with the reason in error. Whether the build id is this
    // engine's is for the caller to decide. Reads nothing outside [data, data + size).
    struct Header {
        uint32_t formatVersion;
        std::string buildId;
        size_t stencilOffset;
        size_t stencilSize;
        uint64_t stencilDigest; // Checked: it matches the stencil.
    };
    static std::optional<Header> readHeader(const uint8_t* data, size_t size, std::string& error);
    // A whole prepared script: the header for the engine build buildId, then the stencil.
    static std::string make(std::string_view buildId, const uint8_t* stencil, size_t stencilSize);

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
