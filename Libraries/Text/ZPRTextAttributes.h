#pragma once

// The style of one run of script text as the script set it. Every field starts "unset" (NaN, none,
// or the enumeration's neutral value); an inner run's attributes merge into a copy of the outer
// run's, so styles cascade down the text tree. The merged result turns into the platform
// attributes of an attributed string (ZPRTextAttributesEffective.cpp): font, colours, kerning,
// paragraph style, decorations, shadow, and the two engine markers (highlighted runs, the tag of
// the run's component).
//
// Threading: a plain value; built and read on the shadow queue. Owner: a text shadow view.

#include "Zephra/Views/ZPRLayoutMetrics.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/Font.h"
#include "platform/text/StringAttributes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

// The engine's own attribute keys: true on highlighted (pressed) runs, and the view tag of the
// component a run comes from (to find the component under a point).
inline constexpr std::string_view kZPRTextAttributesIsHighlightedAttributeName = "ZPRTextAttributesIsHighlightedAttributeName";
inline constexpr std::string_view kZPRTextAttributesTagAttributeName = "ZPRTextAttributesTagAttributeName";

inline constexpr double kZPRUnsetNumber = std::numeric_limits<double>::quiet_NaN();

// textTransform values.
enum class ZPRTextTransform : int64_t { Undefined = 0, None = 1, Capitalize = 2, Uppercase = 3, Lowercase = 4 };
// The platform's text alignment values.
enum class ZPRTextAlignment : int64_t { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
// The platform's writing directions.
enum class ZPRWritingDirection : int64_t { Natural = -1, LeftToRight = 0, RightToLeft = 1 };
// textDecorationLine values.
enum class ZPRTextDecorationLineType : int64_t { None = 0, Underline = 1, Strikethrough = 2, UnderlineStrikethrough = 3 };
// The single underline style, the unset value of textDecorationStyle.
inline constexpr int64_t kZPRUnderlineStyleSingle = 1;

// dynamicTypeRamp values; 0 is undefined.
enum class ZPRDynamicTypeRamp : int64_t {
    Undefined = 0,
    Caption2 = 1,
    Caption1,
    Footnote,
    Subheadline,
    Callout,
    Body,
    Headline,
    Title3,
    Title2,
    Title1,
    LargeTitle,
};
// The base size of a ramp in points (17 for undefined or unknown ramps).
double ZPRBaseSizeForDynamicTypeRamp(ZPRDynamicTypeRamp ramp);

// The paragraph settings of a run; only the ones set differ from the defaults.
struct ZPRParagraphStyle {
    ZPRTextAlignment alignment = ZPRTextAlignment::Natural;
    ZPRWritingDirection baseWritingDirection = ZPRWritingDirection::Natural;
    uint64_t lineBreakStrategy = 0;
    // Both NaN when the line height is not set.
    double minimumLineHeight = kZPRUnsetNumber;
    double maximumLineHeight = kZPRUnsetNumber;
};

class ZPRTextAttributes {
public:
    // Merges the inner run's attributes into this (outer) copy: a field the inner run set wins,
    // opacity multiplies, the two flags are or-ed. An inner run cannot set a field back to its
    // unset value.
    void applyTextAttributes(const ZPRTextAttributes& inner);
    // Every field equal; two NaNs count as equal.
    friend bool operator==(const ZPRTextAttributes&, const ZPRTextAttributes&);

    // The platform attributes of a run with these attributes (ZPRTextAttributesEffective.cpp):
    // only the entries whose fields are set, and the engine's two markers.
    StringAttributes effectiveTextAttributes() const;
    // The font from family, size (0 when unset), weight, style and variants, scaled by the
    // effective multiplier.
    Font effectiveFont() const;
    // 1 unless font scaling is allowed; then the accessibility multiplier (or the ramp's), capped
    // by maxFontSizeMultiplier when that is at least 1.
    double effectiveFontSizeMultiplier() const;
    // Black when unset, with its alpha multiplied by the opacity when that is set.
    ZPRRGBA effectiveForegroundColor() const;
    // Clear when unset, with its alpha multiplied by the opacity when that is set.
    ZPRRGBA effectiveBackgroundColor() const;
    // None when no paragraph setting applies.
    std::optional<ZPRParagraphStyle> effectiveParagraphStyle() const;
    // The text with the text transform applied (UTF-8 in, UTF-8 out).
    std::string applyTextAttributesToText(std::string_view text) const;

    // Fields, with their unset values. Setters of the two sizes clamp absurd script values.
    bool allowFontScaling = false;
    bool isHighlighted = false;
    std::optional<ZPRColor> foregroundColor;
    std::optional<ZPRColor> backgroundColor;
    double opacity = kZPRUnsetNumber;
    std::optional<std::string> fontFamily;
    double fontSize = kZPRUnsetNumber;
    double fontSizeMultiplier = kZPRUnsetNumber;
    double maxFontSizeMultiplier = kZPRUnsetNumber;
    std::optional<std::string> fontWeight;
    std::optional<std::string> fontStyle;
    std::optional<std::vector<std::string>> fontVariant;
    ZPRDynamicTypeRamp dynamicTypeRamp = ZPRDynamicTypeRamp::Undefined;
    double letterSpacing = kZPRUnsetNumber;
    double lineHeight = kZPRUnsetNumber;
    ZPRTextAlignment alignment = ZPRTextAlignment::Natural;
    ZPRWritingDirection baseWritingDirection = ZPRWritingDirection::Natural;
    uint64_t lineBreakStrategy = 0;
    std::optional<ZPRColor> textDecorationColor;
    int64_t textDecorationStyle = kZPRUnderlineStyleSingle;
    ZPRTextDecorationLineType textDecorationLine = ZPRTextDecorationLineType::None;
    double textShadowRadius = kZPRUnsetNumber;
    std::optional<ZPRColor> textShadowColor;
    std::optional<int64_t> tag;
    ZPRLayoutDirection layoutDirection = ZPRLayoutDirection::LeftToRight;
    ZPRTextTransform textTransform = ZPRTextTransform::Undefined;
    CGSize textShadowOffset;
};

// The largest font size and line height a script may set, in points.
inline constexpr double kZPRMaximumTextSize = 10000;
// A fontSize or lineHeight from the script made sound: negative values become 0 and values over
// kZPRMaximumTextSize (infinity too) become that maximum, each with a log line naming the prop;
// NaN (the script's "unset") stays NaN.
double ZPRSanitizedTextSize(double value, const char* propName);

} // namespace zephra
