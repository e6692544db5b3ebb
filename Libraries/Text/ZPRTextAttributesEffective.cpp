// From the script's attributes of a run to the platform attributes of an attributed string.

#include "Libraries/Text/ZPRFont.h"
#include "Libraries/Text/ZPRTextAttributes.h"

namespace zephra {

Font ZPRTextAttributes::effectiveFont() const
{
    // An unset fontSize reaches ZPRFont::updateFont as 0. The multiplier goes in as its own
    // argument instead of being applied to the size here.
    return ZPRFont::updateFont(std::nullopt, fontFamily, std::isnan(fontSize) ? 0 : fontSize, fontWeight, fontStyle, fontVariant,
        effectiveFontSizeMultiplier());
}

StringAttributes ZPRTextAttributes::effectiveTextAttributes() const
{
    StringAttributes attributes;
    // 1. Font.
    attributes.font = effectiveFont();
    // 2, 3. Colours, when set or when an opacity changes them.
    if (foregroundColor || !std::isnan(opacity))
        attributes.foregroundColor = ZPRColor(effectiveForegroundColor());
    // A background entry is added even when only opacity is set. In that case
    // effectiveBackgroundColor is clear (alpha 0), so the entry stays transparent.
    if (backgroundColor || !std::isnan(opacity))
        attributes.backgroundColor = ZPRColor(effectiveBackgroundColor());
    // 4. Kerning, not scaled.
    if (!std::isnan(letterSpacing))
        attributes.kern = letterSpacing;
    // 5. Paragraph style.
    if (std::optional<ZPRParagraphStyle> style = effectiveParagraphStyle()) {
        ParagraphStyle paragraph;
        // These casts rely on the engine enumerations carrying the platform's numeric values. For
        // example, Natural is 4 in both.
        paragraph.alignment = static_cast<TextAlignment>(style->alignment);
        paragraph.baseWritingDirection = static_cast<WritingDirection>(style->baseWritingDirection);
        paragraph.lineBreakStrategy = style->lineBreakStrategy;
        // effectiveParagraphStyle leaves both heights NaN or sets them together, so checking the
        // maximum alone decides for both. Example: lineHeight 20 with multiplier 1.5 gives 30 for
        // each.
        if (!std::isnan(style->maximumLineHeight)) {
            paragraph.minimumLineHeight = style->minimumLineHeight;
            paragraph.maximumLineHeight = style->maximumLineHeight;
        }
        attributes.paragraphStyle = paragraph;
    }
    // 6. Decorations, coloured with the foreground colour unless a decoration colour is set.
    bool isDecorated = false;
    // The same style is used for underline and strikethrough. The unset value,
    // kZPRUnderlineStyleSingle, is the single underline.
    const auto decorationStyle = static_cast<UnderlineStyle>(textDecorationStyle);
    if (textDecorationLine == ZPRTextDecorationLineType::Underline || textDecorationLine == ZPRTextDecorationLineType::UnderlineStrikethrough) {
        attributes.underlineStyle = decorationStyle;
        isDecorated = true;
    }
    if (textDecorationLine == ZPRTextDecorationLineType::Strikethrough
        || textDecorationLine == ZPRTextDecorationLineType::UnderlineStrikethrough) {
        attributes.strikethroughStyle = decorationStyle;
        isDecorated = true;
    }
    // A decoration colour set with line None still adds the colour entries. Example: Underline, no
    // decoration colour, red foreground, opacity 0.5 gives a red underline at alpha 0.5.
    if (isDecorated || textDecorationColor) {
        ZPRColor color = textDecorationColor ? *textDecorationColor : ZPRColor(effectiveForegroundColor());
        attributes.underlineColor = color;
        attributes.strikethroughColor = color;
    }
    // 7. Shadow.
    if (!std::isnan(textShadowRadius))
        attributes.shadow = TextShadow { textShadowOffset, textShadowRadius, textShadowColor };
    // 8, 9. The engine's markers.
    if (isHighlighted)
        attributes.custom.emplace(kZPRTextAttributesIsHighlightedAttributeName, true);
    // attributes is fresh, so neither marker key is already in custom when it is emplaced.
    if (tag)
        attributes.custom.emplace(kZPRTextAttributesTagAttributeName, *tag);
    return attributes;
}

} // namespace zephra
