// Data URLs, base64 and media types. Any text decodes as a data URL or is refused, without a
// crash; any bytes base64-encode into text that decodes back to them, on its own and inside a data
// URL (plain or percent-encoded). Any text read as a Content-Type value gives a lower-case type and
// charset, or none.

#include "Libraries/Network/ZPRDataURL.h"
#include "Libraries/Network/URLRequest.h"
#include "platform/foundation/URL.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using zephra::Data;
using zephra::ZPRDecodeDataURL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ZPRDecodeDataURL(text);
    (void)ZPRDecodeDataURL("data:" + std::string(text));
    (void)zephra::ZPRDecodeBase64(text);
    auto [mimeType, charset] = zephra::parseContentType(text);
    for (const auto& name : { mimeType, charset }) {
        FUZZ_CHECK(!name || (!name->empty() && std::none_of(name->begin(), name->end(), [](char c) { return c >= 'A' && c <= 'Z'; })),
            "a media type or charset is empty or not in lower case");
    }

    Data bytes(data, size);
    std::string encoded = zephra::ZPREncodeBase64(bytes);
    FUZZ_CHECK(encoded.size() % 4 == 0, "base64 text is not padded to groups of four");
    std::optional<Data> decoded = zephra::ZPRDecodeBase64(encoded);
    FUZZ_CHECK(decoded && decoded->stringView() == text, "base64 text does not decode back to its bytes");

    auto fromURL = ZPRDecodeDataURL("data:application/octet-stream;base64," + encoded);
    FUZZ_CHECK(fromURL && fromURL->stringView() == text, "a base64 data URL does not give back its bytes");
    std::string escaped = zephra::percentEncode(text, zephra::URLComponent::Any);
    auto plain = ZPRDecodeDataURL("DATA:text/plain;charset=utf-8," + escaped);
    FUZZ_CHECK(plain && plain->stringView() == text, "a percent-encoded data URL does not give back its bytes");
    return 0;
}
