/*
 * Checks Utf16Index against kMixed, which holds one-, two- and four-byte characters, in every
 * direction of conversion, then checks pure ASCII text and invalid UTF-8. The tests are
 * table-driven, and SCOPED_TRACE names the failing case.
 */
#include "platform/text/Utf16Index.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// "a" (1 byte, 1 unit), "é" (2 bytes, 1 unit), "😀" (4 bytes, 2 units), "b".
constexpr std::string_view kMixed = "a\xC3\xA9\xF0\x9F\x98\x80"
                                    "b";

TEST(Utf16Index, MapsUnitsToBytesWithoutSplittingCharacters)
{
    struct Case {
        const char* name;
        size_t unit;
        size_t clamped;
        size_t byte;
    };
    // The emoji takes units 2–3 and bytes 3–6, so unit 3 clamps to 2 and both units map to byte 3,
    // while units 4 and 5 map to bytes 7 and 8.
    const Case cases[] = {
        { "ascii start", 0, 0, 0 },
        { "accent", 1, 1, 1 },
        { "emoji first half", 2, 2, 3 },
        { "emoji second half snaps back", 3, 2, 3 },
        { "after emoji", 4, 4, 7 },
        { "end", 5, 5, 8 },
        { "past the end clamps", 99, 5, 8 },
    };
    Utf16Index index(kMixed);
    EXPECT_EQ(index.length(), 5u);
    EXPECT_FALSE(index.isAscii());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(index.clampedIndex(c.unit), c.clamped);
        EXPECT_EQ(index.byteOffset(c.unit), c.byte);
    }
}

TEST(Utf16Index, MapsBytesToUnits)
{
    Utf16Index index(kMixed);
    // Bytes 3 and 6 both lie inside the emoji and map to its first unit, 2. Byte 7 is "b" at unit
    // 4, byte 8 is the end, and 50 clamps to the end.
    const std::pair<size_t, size_t> cases[] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 6, 2 }, { 7, 4 }, { 8, 5 }, { 50, 5 } };
    for (auto [byte, unit] : cases) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(index.utf16Offset(byte), unit);
    }
}

TEST(Utf16Index, RangesCoverWholeCharactersAndStayInside)
{
    struct Case {
        const char* name;
        TextRange in;
        TextRange covered;
        ByteRange bytes;
    };
    // {4, 10} stops at the end, giving {4, 1}; a start of 9 clamps to 5, giving an empty range at
    // the end. The empty range inside the pair moves to the pair's start and stays empty.
    const Case cases[] = {
        { "whole emoji", { 2, 2 }, { 2, 2 }, { 3, 7 } },
        { "first half widens to the pair", { 2, 1 }, { 2, 2 }, { 3, 7 } },
        { "second half widens back", { 3, 1 }, { 2, 2 }, { 3, 7 } },
        { "accent and half the emoji", { 1, 2 }, { 1, 3 }, { 1, 7 } },
        { "past the end", { 4, 10 }, { 4, 1 }, { 7, 8 } },
        { "start past the end", { 9, 3 }, { 5, 0 }, { 8, 8 } },
        { "overflowing length", { 1, SIZE_MAX }, { 1, 4 }, { 1, 8 } },
        { "empty inside a pair", { 3, 0 }, { 2, 0 }, { 3, 3 } },
    };
    Utf16Index index(kMixed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(index.rangeCovering(c.in), c.covered);
        EXPECT_EQ(index.byteRange(c.in), c.bytes);
    }
}

TEST(Utf16Index, ByteRangesBackToUnits)
{
    Utf16Index index(kMixed);
    EXPECT_EQ(index.utf16Range({ 3, 7 }), (TextRange { 2, 2 }));
    // Byte 5 lies inside the emoji, so the range's end widens past both of its units.
    EXPECT_EQ(index.utf16Range({ 1, 5 }), (TextRange { 1, 3 })) << "a byte range ending inside the emoji still covers it";
    EXPECT_EQ(index.utf16Range({ 0, 8 }), (TextRange { 0, 5 }));
}

TEST(Utf16Index, AsciiAndInvalidText)
{
    Utf16Index ascii("hello");
    EXPECT_TRUE(ascii.isAscii());
    EXPECT_EQ(ascii.byteOffset(3), 3u);
    // The length 100 is clamped to the three characters left after index 2.
    EXPECT_EQ(ascii.rangeCovering({ 2, 100 }), (TextRange { 2, 3 }));

    // A stray continuation byte and a truncated sequence count one unit per byte.
    const std::string invalid = "x\x80y\xE2\x82";
    Utf16Index index(invalid);
    EXPECT_EQ(index.length(), 5u);
    EXPECT_EQ(Utf16Index::utf16Length(invalid), 5u);
    // Each invalid byte is one unit, so units and bytes still line up one to one here.
    EXPECT_EQ(index.byteOffset(2), 2u);
    EXPECT_EQ(Utf16Index::utf16Length(kMixed), 5u);
}

} // namespace
} // namespace zephra
