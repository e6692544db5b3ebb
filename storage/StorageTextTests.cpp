/*
 * Table-driven checks of utf16Length, md5Hex and detectEncoding, with each row traced by its name
 * or input so that a failing row is named in the report.
 */
#include "storage/StorageText.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

TEST(StorageText, Utf16Length)
{
    // The last two rows show the fallback for bad bytes: "a", FF, "b" counts 1+1+1, and the
    // cut-off F0 9F counts one unit per byte, giving 2.
    static const struct {
        const char* name;
        std::string text;
        size_t units;
    } cases[] = {
        { "empty", "", 0 },
        { "ascii", "abc", 3 },
        { "twoByte", "\xC3\xA9\xC3\xA9", 2 }, // éé
        { "threeByte", "\xE2\x82\xAC", 1 }, // €
        { "beyondBmp", "\xF0\x9F\x98\x80", 2 }, // 😀: a surrogate pair
        { "mixed", "a\xF0\x9F\x98\x80\xC3\xA9", 4 },
        { "invalidByte", "a\xFF"
                         "b",
            3 },
        { "truncated", "\xF0\x9F", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16Length(c.text), c.units);
    }
}

TEST(StorageText, Md5HexOfUtf8Bytes)
{
    static const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(md5Hex(c.bytes), c.digest);
    }
}

TEST(StorageText, DetectEncoding)
{
    using Kind = DetectedEncoding::Kind;
    // The utf32LittleEndian row begins with the UTF-16 little-endian mark, so it passes only while
    // four-byte marks are tested first; latin1 fails because E9 leads a three-byte sequence with
    // nothing after it.
    static const struct {
        const char* name;
        std::string bytes;
        Kind kind;
        unsigned long encoding;
    } cases[] = {
        { "utf8", "{\"a\":\"\xC3\xA9\"}", Kind::UTF8, kUTF8StringEncoding },
        { "empty", "", Kind::UTF8, kUTF8StringEncoding },
        { "utf16LittleEndian", std::string("\xFF\xFE{\0", 4), Kind::Other, kUTF16StringEncoding },
        { "utf16BigEndian", std::string("\xFE\xFF\0{", 4), Kind::Other, kUTF16StringEncoding },
        { "utf32LittleEndian", std::string("\xFF\xFE\0\0{\0\0\0", 8), Kind::Other, kUTF32StringEncoding },
        { "latin1", "caf\xE9", Kind::Undecodable, 0 },
        { "surrogateInUtf8", "\xED\xA0\x80", Kind::Undecodable, 0 },
        { "overlong", "\xC0\xAF", Kind::Undecodable, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetectedEncoding detected = detectEncoding(c.bytes);
        EXPECT_EQ(detected.kind, c.kind);
        // Undecodable rows expect encoding 0, the number detectEncoding returns with that kind.
        EXPECT_EQ(detected.encoding, c.encoding);
    }
}

} // namespace
} // namespace zephra
