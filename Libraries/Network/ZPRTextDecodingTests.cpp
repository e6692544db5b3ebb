#include "Libraries/Network/ZPRTextDecoding.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

URLResponse responseWithCharset(std::optional<std::string> charset)
{
    URLResponse response;
    response.textEncodingName = std::move(charset);
    return response;
}

// The text of bytes cut into chunks at every possible place: the chunks' texts, joined, equal the
// text of the whole, so no character is dropped, repeated or cut.
TEST(ZPRTextDecoding, ChunkedTextEqualsWholeText)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> charset;
        std::string text;
    };
    const Case cases[] = {
        { "ascii", "plain text", std::nullopt, "plain text" },
        { "twoByte", "caf\xC3\xA9", "utf-8", "caf\xC3\xA9" },
        { "fourByte", "a\xF0\x9F\x98\x80z", std::nullopt, "a\xF0\x9F\x98\x80z" },
        { "badByteInMiddle", "a\xFFz\xC3\xA9", std::nullopt, "a\xEF\xBF\xBDz\xC3\xA9" },
        { "truncatedAtEnd", "ab\xE2\x82", std::nullopt, "ab\xEF\xBF\xBD\xEF\xBF\xBD" },
        // Longer than the eight bytes looked at together: a bad byte inside the second group, and
        // a character after two whole groups.
        { "badByteInSecondGroup", "abcdefghij\xFFklmnopq", std::nullopt, "abcdefghij\xEF\xBF\xBDklmnopq" },
        { "characterAfterTwoGroups", "0123456789abcdef\xC3\xA9", std::nullopt, "0123456789abcdef\xC3\xA9" },
        { "latin1", "caf\xE9", "iso-8859-1", "caf\xC3\xA9" },
        { "utf16", std::string("\xFF\xFE" "a\0\xE9\0", 6), "utf-16", "a\xC3\xA9" },
        { "unknownCharsetReadAsUTF8", "caf\xC3\xA9", "x-no-such-charset", "caf\xC3\xA9" },
        // iconv's own UTF-8 reader lets code points past U+10FFFF through: each byte is replaced.
        { "pastUnicodeThroughIconv", "\xF4\xA2\xA7\x82" "a", "iso-10646/utf8/", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<URLResponse> response = responseWithCharset(c.charset);
        EXPECT_EQ(ZPRDecodeTextData(Data(c.bytes), response, nullptr), c.text);
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            std::vector<uint8_t> carry;
            std::string joined = ZPRDecodeTextData(Data(c.bytes.substr(0, cut)), response, &carry).value_or("<none>");
            joined += ZPRDecodeTextData(Data(c.bytes.substr(cut)), response, &carry).value_or("<none>");
            // What is still carried at the end is flushed as the last text.
            if (!carry.empty())
                joined += ZPRDecodeTextData(Data(carry.data(), carry.size()), response, nullptr).value_or("<none>");
            EXPECT_EQ(joined, c.text);
        }
    }
}

TEST(ZPRTextDecoding, CarryHoldsOnlyAnUnfinishedCharacter)
{
    std::vector<uint8_t> carry;
    EXPECT_EQ(ZPRDecodeTextData(Data(std::string("ab\xF0\x9F")), std::nullopt, &carry), "ab");
    EXPECT_EQ(carry, (std::vector<uint8_t> { 0xF0, 0x9F }));
    EXPECT_EQ(ZPRDecodeTextData(Data(std::string("\x98")), std::nullopt, &carry), "");
    EXPECT_EQ(carry.size(), 3u);
    EXPECT_EQ(ZPRDecodeTextData(Data(std::string("\x80!")), std::nullopt, &carry), "\xF0\x9F\x98\x80!");
    EXPECT_TRUE(carry.empty());
}

} // namespace
} // namespace zephra
