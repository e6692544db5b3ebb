/*
 * Maps UTF-16 unit indices to UTF-8 byte offsets and back, using two lookup tables built in one
 * pass over the text. For pure ASCII text the tables stay empty, because both kinds of index are
 * then the same. sequenceLength decides how many bytes form each character: a four-byte sequence
 * becomes a surrogate pair of two units, any other valid sequence becomes one unit, and each byte
 * of an invalid sequence becomes a unit of its own. The range methods build on clampedIndex,
 * byteOffset and utf16Offset: rangeCovering widens a range to whole characters, byteRange turns
 * that widened range into bytes, and utf16Range goes from bytes back to units.
 */
#include "platform/text/Utf16Index.h"

#include <algorithm>

namespace zephra {

namespace {

// Set on an m_unitToByte entry to mark the second unit of a surrogate pair; byteOffset masks it
// off, so stored byte offsets must stay below 2^31.
constexpr uint32_t kSecondHalf = 0x80000000u;

// The length in bytes of a well-formed UTF-8 sequence starting at text[at], or 0 when the bytes
// there are not one (each such byte then counts as a character of its own).
size_t sequenceLength(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The bounds check makes a sequence cut off at the end of the text fail, instead of reading
    // past it.
    auto isContinuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    // Leads C2–DF start two-byte sequences and F0–F4 four-byte ones; continuation bytes 80–BF and
    // the overlong two-byte leads C0 and C1 give 0.
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!isContinuation(at + i))
            return 0;
    }
    // Overlong three-byte forms and surrogates encoded as UTF-8 are not well-formed.
    if (length == 3 && ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0)))
        return 0;
    // A second byte below 90 after F0 is an overlong form, and 90 or more after F4 lies beyond
    // U+10FFFF.
    if (length == 4 && ((lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90)))
        return 0;
    return length;
}

} // namespace

size_t Utf16Index::utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = sequenceLength(utf8, at);
        // Only four-byte sequences lie outside the Basic Multilingual Plane and need a surrogate
        // pair; an invalid byte counts as one unit, the same as in the constructor.
        units += length == 4 ? 2 : 1;
        at += length == 0 ? 1 : length;
    }
    return units;
}

Utf16Index::Utf16Index(std::string_view utf8)
    : m_bytes(utf8.size())
{
    // This fast path leaves both tables empty, and isAscii() tests exactly that.
    bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        m_length = utf8.size();
        return;
    }
    // There is at most one unit per byte (four bytes give two units), so this reserve is enough.
    m_unitToByte.reserve(utf8.size() + 1);
    m_byteToUnit.resize(utf8.size() + 1);
    for (size_t at = 0; at < utf8.size();) {
        size_t length = sequenceLength(utf8, at);
        size_t bytes = length == 0 ? 1 : length;
        uint32_t unit = static_cast<uint32_t>(m_unitToByte.size());
        // Every byte of a character maps to the character's first unit; in kMixed, bytes 3 to 6 of
        // the emoji all map to unit 2.
        for (size_t i = 0; i < bytes; ++i)
            m_byteToUnit[at + i] = unit;
        m_unitToByte.push_back(static_cast<uint32_t>(at));
        if (length == 4)
            m_unitToByte.push_back(static_cast<uint32_t>(at) | kSecondHalf);
        at += bytes;
    }
    m_length = m_unitToByte.size();
    // These sentinel entries for the end let an offset equal to the text's length be looked up in
    // either direction.
    m_unitToByte.push_back(static_cast<uint32_t>(utf8.size()));
    m_byteToUnit[utf8.size()] = static_cast<uint32_t>(m_length);
}

size_t Utf16Index::clampedIndex(size_t utf16Index) const
{
    if (utf16Index >= m_length)
        return m_length;
    if (isAscii())
        return utf16Index;
    // For the second half of a pair, step back to the first half; in kMixed, index 3 gives 2.
    return (m_unitToByte[utf16Index] & kSecondHalf) ? utf16Index - 1 : utf16Index;
}

size_t Utf16Index::byteOffset(size_t utf16Index) const
{
    if (utf16Index >= m_length)
        return m_bytes;
    if (isAscii())
        return utf16Index;
    return m_unitToByte[utf16Index] & ~kSecondHalf;
}

size_t Utf16Index::utf16Offset(size_t byteOffset) const
{
    if (byteOffset >= m_bytes)
        return m_length;
    if (isAscii())
        return byteOffset;
    return m_byteToUnit[byteOffset];
}

TextRange Utf16Index::rangeCovering(TextRange range) const
{
    size_t start = clampedIndex(range.location);
    // The end is computed without overflow: when location plus length would pass the text,
    // m_length is used, so {1, SIZE_MAX} gives 5.
    size_t requestedEnd = range.location > m_length || range.length > m_length - std::min(range.location, m_length)
        ? m_length
        : range.end();
    // clampedIndex pulls an end inside a pair back to the pair's start. With {1, 2}, the requested
    // end 3 becomes 2 and is then pushed to 4 below. An empty range has requestedEnd equal to
    // location, so it is not widened: {3, 0} gives {2, 0}.
    size_t end = clampedIndex(requestedEnd);
    // An end inside a surrogate pair moves past the pair rather than before it.
    if (end < requestedEnd && requestedEnd > range.location)
        end += 2;
    end = std::max(end, start);
    return { start, std::min(end, m_length) - start };
}

ByteRange Utf16Index::byteRange(TextRange range) const
{
    TextRange covered = rangeCovering(range);
    // A covered end equal to length() comes back from byteOffset as m_bytes.
    return { byteOffset(covered.location), byteOffset(covered.end()) };
}

TextRange Utf16Index::utf16Range(ByteRange range) const
{
    size_t start = utf16Offset(range.start);
    size_t end = std::max(start, utf16Offset(range.end));
    // A byte range ending inside a character still covers that character.
    if (range.end < m_bytes && !isAscii() && range.end > 0 && m_byteToUnit[range.end] == m_byteToUnit[range.end - 1]) {
        size_t unit = m_byteToUnit[range.end];
        end = unit + ((unit + 1 < m_length && (m_unitToByte[unit + 1] & kSecondHalf)) ? 2 : 1);
    }
    return { start, end - start };
}

} // namespace zephra
