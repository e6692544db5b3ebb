#pragma once

// The one place where UTF-16 code unit indices (the script's) and UTF-8 byte offsets (Pango's)
// are converted into each other.
//
// Rules, so that an index from the script never splits a character or reads out of bounds:
// - an index past the end is clamped to the end;
// - an index that falls between the two halves of a surrogate pair snaps to the start of the pair
//   when it starts a range, and past the pair when it ends one (rangeCovering);
// - invalid UTF-8 in the text counts one UTF-16 unit per invalid byte.
//
// Threading: immutable once made; any thread.

#include "platform/text/TextRange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

// Byte offsets are into the UTF-8 text the index was made for.
struct ByteRange {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class Utf16Index {
public:
    Utf16Index() = default;
    explicit Utf16Index(std::string_view utf8);

    // The length of the text in UTF-16 code units.
    size_t length() const { return m_length; }
    bool isAscii() const { return m_unitToByte.empty(); }

    // The UTF-16 index clamped to the text and moved back to the start of its character.
    size_t clampedIndex(size_t utf16Index) const;
    // The byte offset of the character the UTF-16 index falls in (the end for an index past it).
    size_t byteOffset(size_t utf16Index) const;
    // The UTF-16 index of the character that starts at or contains the byte.
    size_t utf16Offset(size_t byteOffset) const;
    // The smallest range of whole characters covering the given one, clamped to the text.
    TextRange rangeCovering(TextRange range) const;
    ByteRange byteRange(TextRange range) const;
    TextRange utf16Range(ByteRange range) const;

    // The number of UTF-16 code units a UTF-8 text takes.
    static size_t utf16Length(std::string_view utf8);

private:
    size_t m_length = 0;
    size_t m_bytes = 0;
    // Empty for pure ASCII text, where both kinds of index are the same. Otherwise one entry per
    // UTF-16 unit plus one for the end: the byte offset of the character the unit belongs to,
    // with the high bit set on the second unit of a surrogate pair.
    std::vector<uint32_t> m_unitToByte;
    // One entry per byte plus one: the UTF-16 index of the character the byte belongs to.
    std::vector<uint32_t> m_byteToUnit;
};

} // namespace zephra
