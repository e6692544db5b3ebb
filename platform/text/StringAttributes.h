#pragma once

// The attributes of one run of an attributed string: the font, colours, kerning, paragraph style,
// decorations, shadow, baseline offset, an inline attachment, and attributes of the engine's own
// under string keys (the platform stores them and hands them back; it draws nothing for them).
//
// The enumerations carry the platform's numeric values, so values converted from script props
// can be cast to them directly.
//
// Threading: plain values.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/Font.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zephra {

enum class TextAlignment : int64_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Justified = 3,
    Natural = 4, // Left in a left-to-right paragraph, right in a right-to-left one.
};

enum class WritingDirection : int64_t {
    Natural = -1, // Taken from the first strong character of the text.
    LeftToRight = 0,
    RightToLeft = 1,
};

// How the last line of a text container ends when the text does not fit; the lines before it
// always wrap at word boundaries (or at characters, with CharWrapping).
enum class LineBreakMode : int64_t {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

// A line kind in the low byte and a pattern in the second: Single | PatternDot is a dotted line.
enum class UnderlineStyle : int64_t {
    None = 0,
    Single = 0x01,
    Thick = 0x02,
    Double = 0x09,
    PatternDot = 0x0100,
    PatternDash = 0x0200,
    PatternDashDot = 0x0300,
    PatternDashDotDot = 0x0400,
};

inline UnderlineStyle operator|(UnderlineStyle a, UnderlineStyle b)
{
    return static_cast<UnderlineStyle>(static_cast<int64_t>(a) | static_cast<int64_t>(b));
}
inline int64_t underlineLineKind(UnderlineStyle style) { return static_cast<int64_t>(style) & 0xff; }
inline int64_t underlinePattern(UnderlineStyle style) { return static_cast<int64_t>(style) & 0xff00; }

// Applies to whole paragraphs: the style at a paragraph's first character is the paragraph's.
// The writing direction of the text's first paragraph decides the direction of all of it.
struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    WritingDirection baseWritingDirection = WritingDirection::Natural;
    double minimumLineHeight = 0; // 0: no minimum.
    double maximumLineHeight = 0; // 0: no maximum.
    uint64_t lineBreakStrategy = 0; // Kept for the engine; line breaking here does not vary with it.
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct TextShadow {
    CGSize offset;
    double blurRadius = 0;
    std::optional<ZPRColor> color; // None draws a third-transparent black, as the platform does.
    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

// An inline object drawn by someone else (the engine places a view there). It stands on one
// placeholder character (kAttachmentCharacter) and takes bounds.size in the line; bounds.y moves it
// up from the baseline.
struct TextAttachment {
    CGRect bounds;
    friend bool operator==(const TextAttachment&, const TextAttachment&) = default;
};

// U+FFFC, the character an attachment stands on.
inline constexpr std::string_view kAttachmentCharacter = "\xEF\xBF\xBC";

// Values the engine keeps under its own keys. Pointers compare by identity.
using CustomAttributeValue = std::variant<bool, int64_t, double, std::string, std::shared_ptr<void>>;

struct StringAttributes {
    std::optional<Font> font; // None: the system font at 12 points.
    std::optional<ZPRColor> foregroundColor; // None: black.
    std::optional<ZPRColor> backgroundColor; // None: no background.
    std::optional<double> kern; // Extra space between characters, in points (none after a line's last).
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<UnderlineStyle> underlineStyle;
    std::optional<ZPRColor> underlineColor; // None: the foreground colour.
    std::optional<UnderlineStyle> strikethroughStyle;
    std::optional<ZPRColor> strikethroughColor; // None: the foreground colour.
    std::optional<TextShadow> shadow;
    std::optional<double> baselineOffset; // Points up from the baseline.
    std::optional<TextAttachment> attachment;
    std::map<std::string, CustomAttributeValue, std::less<>> custom;

    const CustomAttributeValue* customValue(std::string_view key) const
    {
        auto it = custom.find(key);
        return it == custom.end() ? nullptr : &it->second;
    }

    // Whether the two differ in anything that changes where glyphs go (font, kerning, paragraph
    // style, baseline offset, attachment); colours, decorations, shadows and custom values do not.
    static bool affectLayoutAlike(const StringAttributes& a, const StringAttributes& b);

    friend bool operator==(const StringAttributes&, const StringAttributes&) = default;
};

// The font a run is drawn with when it names none.
Font defaultFont();

} // namespace zephra
