// The incremental text decoder. The first byte picks the response's charset and the second where
// the body is cut into chunks; the rest is the body. Decoding it chunk by chunk, carrying unfinished
// characters over and flushing what is carried at the end (as the networking module does), gives
// the same text as decoding the whole body at once, and that text is valid UTF-8.

#include "Libraries/Network/ZPRTextDecoding.h"
#include "Zephra/Base/Conversions/ZPRUTF8.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using zephra::Data;
using zephra::URLResponse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Charsets whose decoding holds no state between characters (a chunk carries only bytes).
    static const char* const charsets[] = { nullptr, "utf-8", "UTF-8", "iso-8859-1", "windows-1252", "utf-16le",
        "utf-16be", "shift_jis", "euc-jp", "gb18030", "big5", "euc-kr", "x-unknown", "iso-10646/utf8/",
        "iso-10646/ucs4/" };
    if (size < 2)
        return 0;
    std::optional<URLResponse> response;
    if (const char* charset = charsets[data[0] % std::size(charsets)]) {
        // As a response's Content-Type header names it.
        response.emplace();
        response->textEncodingName = zephra::parseContentType(std::string("text/plain; charset=") + charset).second;
    }
    size_t chunkSize = data[1] % 8 + 1;
    std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::optional<std::string> whole = zephra::ZPRDecodeTextData(Data(body.data(), body.size()), response, nullptr);
    FUZZ_CHECK(whole, "the body did not decode");
    FUZZ_CHECK(zephra::ZPRIsValidUTF8(*whole), "decoded text is not valid UTF-8");

    std::string joined;
    std::vector<uint8_t> carry;
    for (size_t at = 0; at < body.size(); at += chunkSize) {
        std::string_view chunk = body.substr(at, chunkSize);
        std::optional<std::string> text = zephra::ZPRDecodeTextData(Data(chunk.data(), chunk.size()), response, &carry);
        FUZZ_CHECK(text, "a chunk did not decode");
        FUZZ_CHECK(carry.size() <= 8, "the carry holds more than an unfinished character");
        joined += *text;
    }
    if (!carry.empty())
        joined += zephra::ZPRDecodeTextData(Data(carry.data(), carry.size()), response, nullptr).value_or("");
    FUZZ_CHECK(joined == *whole, "decoding in chunks gives other text than decoding at once");
    return 0;
}
