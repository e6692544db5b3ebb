/*
 * Merges a run's text attributes over its parent's and derives the values the platform string
 * needs from the result. Each field has an "unset" form, which merging leaves alone: NaN for
 * numbers, nullopt for optionals, and the default value for enums and flags. Opacity multiplies
 * rather than replaces, and the booleans accumulate. Equality treats two NaNs as equal, so
 * unchanged attribute sets compare equal and the shadow views' caches survive. The effective
 * getters then scale line heights, fold opacity into colours and build a paragraph style only when
 * some paragraph field is set.
 */
#include "Libraries/Text/ZPRTextAttributes.h"

#include "Zephra/Base/Logging/ZPRLog.h"

#include <algorithm>

namespace zephra {

namespace {

// The inner value when it is set (not NaN), else the outer one.
double mergedNumber(double outer, double inner)
{
    return std::isnan(inner) ? outer : inner;
}

template <typename T>
void mergeOptional(std::optional<T>& outer, const std::optional<T>& inner)
{
    if (inner)
        outer = inner;
}

bool sameNumber(double a, double b)
{
    // Plain == is false for two NaNs, so every unset attribute set would differ from itself and
    // defeat the equality checks that protect the cached strings.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

double ZPRBaseSizeForDynamicTypeRamp(ZPRDynamicTypeRamp ramp)
{
    switch (ramp) {
    case ZPRDynamicTypeRamp::Caption2:
        // Body and Headline share 17, which is also what Undefined and any value outside the
        // switch return.
        return 11;
    case ZPRDynamicTypeRamp::Caption1:
        return 12;
    case ZPRDynamicTypeRamp::Footnote:
        return 13;
    case ZPRDynamicTypeRamp::Subheadline:
        return 15;
    case ZPRDynamicTypeRamp::Callout:
        return 16;
    case ZPRDynamicTypeRamp::Body:
    case ZPRDynamicTypeRamp::Headline:
        return 17;
    case ZPRDynamicTypeRamp::Title3:
        return 20;
    case ZPRDynamicTypeRamp::Title2:
        return 22;
    case ZPRDynamicTypeRamp::Title1:
        return 28;
    case ZPRDynamicTypeRamp::LargeTitle:
        return 34;
    case ZPRDynamicTypeRamp::Undefined:
        break;
    }
    return 17;
}

void ZPRTextAttributes::applyTextAttributes(const ZPRTextAttributes& inner)
{
    mergeOptional(foregroundColor, inner.foregroundColor);
    mergeOptional(backgroundColor, inner.backgroundColor);
    mergeOptional(textDecorationColor, inner.textDecorationColor);
    mergeOptional(textShadowColor, inner.textShadowColor);
    mergeOptional(fontFamily, inner.fontFamily);
    mergeOptional(fontWeight, inner.fontWeight);
    mergeOptional(fontStyle, inner.fontStyle);
    mergeOptional(fontVariant, inner.fontVariant);
    // A nullopt inner value keeps the outer one, so an inner run cannot clear an inherited value.
    mergeOptional(tag, inner.tag);

    fontSize = mergedNumber(fontSize, inner.fontSize);
    fontSizeMultiplier = mergedNumber(fontSizeMultiplier, inner.fontSizeMultiplier);
    maxFontSizeMultiplier = mergedNumber(maxFontSizeMultiplier, inner.maxFontSizeMultiplier);
    letterSpacing = mergedNumber(letterSpacing, inner.letterSpacing);
    lineHeight = mergedNumber(lineHeight, inner.lineHeight);
    textShadowRadius = mergedNumber(textShadowRadius, inner.textShadowRadius);

    // Opacity multiplies down the tree.
    if (!std::isnan(inner.opacity))
        opacity = (std::isnan(opacity) ? 1.0 : opacity) * inner.opacity;

    // Once true in an outer run, an inner run cannot turn these off.
    allowFontScaling = allowFontScaling || inner.allowFontScaling;
    isHighlighted = isHighlighted || inner.isHighlighted;

    // A value equal to the default counts as unset, so it leaves the outer value in place; a zero
    // shadow offset likewise inherits.
    if (inner.dynamicTypeRamp != ZPRDynamicTypeRamp::Undefined)
        dynamicTypeRamp = inner.dynamicTypeRamp;
    if (inner.lineBreakStrategy != 0)
        lineBreakStrategy = inner.lineBreakStrategy;
    if (inner.textDecorationLine != ZPRTextDecorationLineType::None)
        textDecorationLine = inner.textDecorationLine;
    if (inner.textTransform != ZPRTextTransform::Undefined)
        textTransform = inner.textTransform;
    if (inner.layoutDirection != ZPRLayoutDirection::LeftToRight)
        layoutDirection = inner.layoutDirection;
    if (inner.alignment != ZPRTextAlignment::Natural)
        alignment = inner.alignment;
    if (inner.baseWritingDirection != ZPRWritingDirection::Natural)
        baseWritingDirection = inner.baseWritingDirection;
    if (inner.textDecorationStyle != kZPRUnderlineStyleSingle)
        textDecorationStyle = inner.textDecorationStyle;
    if (inner.textShadowOffset != CGSize {})
        textShadowOffset = inner.textShadowOffset;
}

bool operator==(const ZPRTextAttributes& a, const ZPRTextAttributes& b)
{
    return a.allowFontScaling == b.allowFontScaling && a.isHighlighted == b.isHighlighted && a.foregroundColor == b.foregroundColor
        && a.backgroundColor == b.backgroundColor && sameNumber(a.opacity, b.opacity) && a.fontFamily == b.fontFamily
        && sameNumber(a.fontSize, b.fontSize) && sameNumber(a.fontSizeMultiplier, b.fontSizeMultiplier)
        && sameNumber(a.maxFontSizeMultiplier, b.maxFontSizeMultiplier) && a.fontWeight == b.fontWeight && a.fontStyle == b.fontStyle
        && a.fontVariant == b.fontVariant && a.dynamicTypeRamp == b.dynamicTypeRamp && sameNumber(a.letterSpacing, b.letterSpacing)
        && sameNumber(a.lineHeight, b.lineHeight) && a.alignment == b.alignment && a.baseWritingDirection == b.baseWritingDirection
        && a.lineBreakStrategy == b.lineBreakStrategy && a.textDecorationColor == b.textDecorationColor
        && a.textDecorationStyle == b.textDecorationStyle && a.textDecorationLine == b.textDecorationLine
        && sameNumber(a.textShadowRadius, b.textShadowRadius) && a.textShadowColor == b.textShadowColor && a.tag == b.tag
        && a.layoutDirection == b.layoutDirection && a.textTransform == b.textTransform && a.textShadowOffset == b.textShadowOffset;
}

double ZPRTextAttributes::effectiveFontSizeMultiplier() const
{
    // With font scaling off, the multiplier is always 1, whatever the fields say.
    if (!allowFontScaling)
        return 1;
    // There is no separate text-style scaling table on this platform: a ramp's text style scales
    // by the same accessibility multiplier as any other text, so the ratio is that multiplier.
    double multiplier = std::isnan(fontSizeMultiplier) ? 1.0 : fontSizeMultiplier;
    // A maximum below 1, NaN included, means no cap; a multiplier of 2 with a maximum of 1.5 gives
    // 1.5.
    if (maxFontSizeMultiplier >= 1)
        return std::min(static_cast<float>(maxFontSizeMultiplier), static_cast<float>(multiplier));
    return multiplier;
}

ZPRRGBA ZPRTextAttributes::effectiveForegroundColor() const
{
    // The colour is opaque black when no foreground colour is set; opacity scales only its alpha,
    // so 0.5 gives alpha 0.5.
    ZPRRGBA color = foregroundColor ? foregroundColor->resolvedColor(ZPRCurrentColorAppearance()) : ZPRRGBA { 0, 0, 0, 1 };
    if (!std::isnan(opacity))
        color.alpha *= opacity;
    return color;
}

ZPRRGBA ZPRTextAttributes::effectiveBackgroundColor() const
{
    if (!backgroundColor)
        return ZPRRGBA { 0, 0, 0, 0 };
    ZPRRGBA color = backgroundColor->resolvedColor(ZPRCurrentColorAppearance());
    if (!std::isnan(opacity))
        color.alpha *= opacity;
    return color;
}

std::optional<ZPRParagraphStyle> ZPRTextAttributes::effectiveParagraphStyle() const
{
    ZPRParagraphStyle style;
    bool isParagraphStyleUsed = false;
    // 1. Alignment; left and right trade places in a right-to-left layout.
    if (alignment != ZPRTextAlignment::Natural) {
        style.alignment = alignment;
        // Left and right are swapped in a right-to-left layout; centre and justified alignments
        // pass through unchanged.
        if (layoutDirection == ZPRLayoutDirection::RightToLeft) {
            if (alignment == ZPRTextAlignment::Left)
                style.alignment = ZPRTextAlignment::Right;
            else if (alignment == ZPRTextAlignment::Right)
                style.alignment = ZPRTextAlignment::Left;
        }
        isParagraphStyleUsed = true;
    }
    // 2. Writing direction.
    if (baseWritingDirection != ZPRWritingDirection::Natural) {
        style.baseWritingDirection = baseWritingDirection;
        isParagraphStyleUsed = true;
    }
    // 3. Line-break strategy.
    if (lineBreakStrategy != 0) {
        style.lineBreakStrategy = lineBreakStrategy;
        isParagraphStyleUsed = true;
    }
    // 4. A fixed line height, scaled like the font.
    if (!std::isnan(lineHeight)) {
        // A line height of 20 with a multiplier of 1.5 fixes both the minimum and the maximum at
        // 30.
        double height = lineHeight * effectiveFontSizeMultiplier();
        style.minimumLineHeight = height;
        style.maximumLineHeight = height;
        isParagraphStyleUsed = true;
    }
    // With nothing set, the caller gets no paragraph style at all rather than an empty one.
    if (!isParagraphStyleUsed)
        return std::nullopt;
    return style;
}

double ZPRSanitizedTextSize(double value, const char* propName)
{
    // NaN stands for unset and passes through without a warning.
    if (std::isnan(value))
        return value;
    if (value < 0) {
        ZPRLogWarn("%s %g is negative; using 0", propName, value);
        return 0;
    }
    // For example, a negative value becomes 0 and anything above kZPRMaximumTextSize is clamped to
    // it, each with a warning naming the prop.
    if (value > kZPRMaximumTextSize) {
        ZPRLogWarn("%s %g is too large; using %g", propName, value, kZPRMaximumTextSize);
        return kZPRMaximumTextSize;
    }
    return value;
}

} // namespace zephra
