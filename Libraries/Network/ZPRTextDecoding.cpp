#include "Libraries/Network/ZPRTextDecoding.h"

#include "Zephra/Base/Conversions/ZPRUTF8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace zephra {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isUTF8Name(std::string_view name)
{
    return name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" || name == "unicode-1-1-utf-8";
}

// Whether every byte is below 0x80, looked at eight at a time: ASCII text, the usual case, is
// valid UTF-8 without the closer look of the repair.
bool isASCII(std::string_view text)
{
    const char* p = text.data();
    size_t left = text.size();
    uint64_t seen = 0;
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        seen |= word;
    }
    for (; left > 0; ++p, --left)
        seen |= static_cast<uint8_t>(*p);
    return (seen & 0x8080808080808080ull) == 0;
}

// Replaces any malformed sequence of the text.
void repairUTF8(std::string& text)
{
    if (!isASCII(text))
        ZPRRepairUTF8(text);
}

// The number of bytes at the end of bytes that begin a UTF-8 character but do not finish it.
size_t incompleteUTF8Tail(const std::vector<uint8_t>& bytes)
{
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        uint8_t byte = bytes[bytes.size() - back];
        if ((byte & 0xC0) == 0x80)
            continue;
        size_t needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

std::string decodeUTF8(std::vector<uint8_t>& buffer, std::vector<uint8_t>* carry)
{
    size_t tail = carry ? incompleteUTF8Tail(buffer) : 0;
    std::string text(reinterpret_cast<const char*>(buffer.data()), buffer.size() - tail);
    repairUTF8(text);
    if (carry)
        carry->assign(buffer.end() - static_cast<ptrdiff_t>(tail), buffer.end());
    return text;
}

// Through iconv; nullopt when iconv does not know the encoding.
std::optional<std::string> decodeWithIconv(const std::string& encoding, std::vector<uint8_t>& buffer, std::vector<uint8_t>* carry)
{
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string text;
    char* input = reinterpret_cast<char*>(buffer.data());
    size_t inputLeft = buffer.size();
    char output[4096];
    size_t heldBack = 0;
    while (inputLeft > 0) {
        char* outputCursor = output;
        size_t outputLeft = sizeof output;
        size_t result = iconv(converter, &input, &inputLeft, &outputCursor, &outputLeft);
        text.append(output, static_cast<size_t>(outputCursor - output));
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL && carry) {
            // An incomplete character at the end: wait for the rest of it.
            heldBack = inputLeft;
            break;
        }
        // A bad sequence, or an incomplete one with nothing to follow: one replacement character.
        text += kReplacementCharacter;
        ++input;
        --inputLeft;
    }
    iconv_close(converter);
    // iconv's UTF-8 and UCS-4 readers pass on code points past U+10FFFF: no text holds them.
    repairUTF8(text);
    if (carry)
        carry->assign(buffer.end() - static_cast<ptrdiff_t>(heldBack), buffer.end());
    return text;
}

} // namespace

std::optional<std::string> ZPRDecodeTextData(const Data& data, const std::optional<URLResponse>& response, std::vector<uint8_t>* carry)
{
    // 1. Encoding: the response's charset, or UTF-8.
    std::string encoding = response && response->textEncodingName ? *response->textEncodingName : "utf-8";
    // Optimization: with nothing carried, UTF-8 is decoded straight from the chunk, without first
    // copying it into a work buffer.
    if (isUTF8Name(encoding) && (!carry || carry->empty())) {
        std::string_view bytes = data.stringView();
        size_t tail = 0;
        if (carry) {
            std::vector<uint8_t> end(bytes.end() - static_cast<ptrdiff_t>(std::min<size_t>(bytes.size(), 3)), bytes.end());
            tail = incompleteUTF8Tail(end);
            carry->assign(bytes.end() - static_cast<ptrdiff_t>(tail), bytes.end());
        }
        std::string text(bytes.substr(0, bytes.size() - tail));
        repairUTF8(text);
        return text;
    }
    // 2. Work buffer: the carry and the new bytes.
    std::vector<uint8_t> buffer;
    if (carry)
        buffer = std::move(*carry);
    buffer.insert(buffer.end(), data.bytes(), data.bytes() + data.size());
    // 3. Decode.
    if (isUTF8Name(encoding))
        return decodeUTF8(buffer, carry);
    if (auto text = decodeWithIconv(encoding, buffer, carry))
        return text;
    // Deviation: an encoding unknown here is read as UTF-8 (bad sequences becoming U+FFFD),
    // where the platform would guess one.
    return decodeUTF8(buffer, carry);
}

} // namespace zephra
