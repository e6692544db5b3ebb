// Text attributes: merging an inner run into an outer one, the font size multiplier, colours with
// opacity, the paragraph style in right-to-left layouts, text transforms and the size clamps.

#include "Libraries/Text/ZPRTextAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephra {
namespace {

// Opacity merges by multiplication, and an unset side counts as 1. Only two unset sides leave it
// NaN, which keeps opacity out of the effective colours.
TEST(ZPRTextAttributes, OpacityMultipliesDownTheTree)
{
    struct Case {
        const char* name;
        double outer, inner, expected;
    };
    const double nan = kZPRUnsetNumber;
    const Case cases[] = {
        { "both set", 0.5, 0.5, 0.25 },
        { "inner unset keeps outer", 0.5, nan, 0.5 },
        { "outer unset counts as 1", nan, 0.4, 0.4 },
        { "both unset stays unset", nan, nan, nan },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZPRTextAttributes outer;
        outer.opacity = c.outer;
        ZPRTextAttributes inner;
        inner.opacity = c.inner;
        outer.applyTextAttributes(inner);
        // NaN never compares equal, so the unset case is checked with isnan rather than
        // EXPECT_DOUBLE_EQ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(outer.opacity));
        else
            EXPECT_DOUBLE_EQ(outer.opacity, c.expected);
    }
}

TEST(ZPRTextAttributes, InnerValuesWinAndUnsetValuesDoNotOverride)
{
    ZPRTextAttributes outer;
    outer.fontSize = 20;
    outer.fontFamily = "Serif";
    outer.alignment = ZPRTextAlignment::Center;
    outer.textDecorationStyle = 9;
    outer.baseWritingDirection = ZPRWritingDirection::RightToLeft;
    outer.isHighlighted = true;
    outer.tag = 3;

    ZPRTextAttributes inner;
    inner.fontWeight = "bold";
    inner.tag = 5;
    // Unset values of the inner run: the outer ones must survive.
    inner.alignment = ZPRTextAlignment::Natural;
    inner.textDecorationStyle = kZPRUnderlineStyleSingle;
    // An inner left-to-right direction is the unset value of layoutDirection and cannot override.
    ZPRTextAttributes merged = outer;
    merged.applyTextAttributes(inner);

    EXPECT_EQ(merged.fontSize, 20);
    EXPECT_EQ(merged.fontFamily, "Serif");
    EXPECT_EQ(merged.fontWeight, "bold");
    EXPECT_EQ(merged.alignment, ZPRTextAlignment::Center);
    EXPECT_EQ(merged.textDecorationStyle, 9);
    EXPECT_EQ(merged.baseWritingDirection, ZPRWritingDirection::RightToLeft);
    // The flag is or-ed, so the inner run's false leaves the outer true.
    EXPECT_TRUE(merged.isHighlighted);
    // Both runs set a tag, and the inner 5 replaces the outer 3.
    EXPECT_EQ(merged.tag, 5);

    // Equality treats NaN as equal to NaN, and notices a changed field.
    ZPRTextAttributes copy = merged;
    // Both copies still hold NaN in letterSpacing and other fields. This passes only because
    // equality counts two NaNs as equal.
    EXPECT_EQ(copy, merged);
    copy.letterSpacing = 1;
    EXPECT_NE(copy, merged);
}

// The multiplier applies only with allowFontScaling. maxFontSizeMultiplier caps it only when the
// cap is at least 1, so 0.5 leaves 2 unchanged.
TEST(ZPRTextAttributes, FontSizeMultiplier)
{
    struct Case {
        const char* name;
        bool allowFontScaling;
        double multiplier, maxMultiplier, expected;
    };
    const double nan = kZPRUnsetNumber;
    const Case cases[] = {
        { "scaling off ignores the multiplier", false, 2, nan, 1 },
        { "scaling on takes it", true, 2, nan, 2 },
        { "capped by maxFontSizeMultiplier", true, 2, 1.5, 1.5 },
        { "a cap below 1 is ignored", true, 2, 0.5, 2 },
        { "unset multiplier is 1", true, nan, nan, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZPRTextAttributes attributes;
        attributes.allowFontScaling = c.allowFontScaling;
        attributes.fontSizeMultiplier = c.multiplier;
        attributes.maxFontSizeMultiplier = c.maxMultiplier;
        EXPECT_DOUBLE_EQ(attributes.effectiveFontSizeMultiplier(), c.expected);
    }
}

TEST(ZPRTextAttributes, ColoursTakeTheOpacity)
{
    ZPRTextAttributes attributes;
    // With nothing set, the foreground is opaque black and the background fully clear.
    EXPECT_EQ(attributes.effectiveForegroundColor(), (ZPRRGBA { 0, 0, 0, 1 }));
    EXPECT_EQ(attributes.effectiveBackgroundColor(), (ZPRRGBA { 0, 0, 0, 0 }));
    attributes.foregroundColor = ZPRColor(ZPRRGBA { 1, 0, 0, 1 });
    attributes.backgroundColor = ZPRColor(ZPRRGBA { 0, 0, 1, 0.5 });
    attributes.opacity = 0.5;
    // Opacity 0.5 scales only alpha: 1 becomes 0.5 for the foreground and 0.5 becomes 0.25 for the
    // background.
    EXPECT_EQ(attributes.effectiveForegroundColor(), (ZPRRGBA { 1, 0, 0, 0.5 }));
    EXPECT_EQ(attributes.effectiveBackgroundColor(), (ZPRRGBA { 0, 0, 1, 0.25 }));
}

TEST(ZPRTextAttributes, ParagraphStyleSwapsLeftAndRightInRightToLeftLayouts)
{
    struct Case {
        ZPRTextAlignment set;
        ZPRLayoutDirection direction;
        ZPRTextAlignment drawn;
    };
    const Case cases[] = {
        { ZPRTextAlignment::Left, ZPRLayoutDirection::RightToLeft, ZPRTextAlignment::Right },
        { ZPRTextAlignment::Right, ZPRLayoutDirection::RightToLeft, ZPRTextAlignment::Left },
        { ZPRTextAlignment::Center, ZPRLayoutDirection::RightToLeft, ZPRTextAlignment::Center },
        { ZPRTextAlignment::Left, ZPRLayoutDirection::LeftToRight, ZPRTextAlignment::Left },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        ZPRTextAttributes attributes;
        attributes.alignment = c.set;
        attributes.layoutDirection = c.direction;
        // In a right-to-left layout Left is drawn as Right and the reverse. Center, and any
        // alignment in a left-to-right layout, stays as set.
        std::optional<ZPRParagraphStyle> style = attributes.effectiveParagraphStyle();
        ASSERT_TRUE(style);
        EXPECT_EQ(style->alignment, c.drawn);
    }
    // Nothing set: no paragraph style at all. A line height is scaled like the font.
    ZPRTextAttributes plain;
    // With no paragraph setting the result is empty, and effectiveTextAttributes then adds no
    // paragraph style at all.
    EXPECT_FALSE(plain.effectiveParagraphStyle());
    plain.lineHeight = 20;
    plain.allowFontScaling = true;
    plain.fontSizeMultiplier = 1.5;
    ASSERT_TRUE(plain.effectiveParagraphStyle());
    // The line height is scaled like the font (20 × 1.5 = 30), and minimum and maximum get the
    // same value.
    EXPECT_EQ(plain.effectiveParagraphStyle()->maximumLineHeight, 30);
    EXPECT_EQ(plain.effectiveParagraphStyle()->minimumLineHeight, 30);
}

TEST(ZPRTextAttributes, TextTransforms)
{
    struct Case {
        ZPRTextTransform transform;
        const char* input;
        const char* expected;
    };
    // Capitalize raises the first letter of each word and lowers the rest, as in "wORLD" →
    // "World". A word starting with a digit gets no capital ("3RD" → "3rd"). Uppercase can
    // lengthen the text: "ß" becomes "SS".
    const Case cases[] = {
        { ZPRTextTransform::Capitalize, "hello wORLD 2nd", "Hello World 2nd" },
        { ZPRTextTransform::Capitalize, "  two  spaces", "  Two  Spaces" },
        { ZPRTextTransform::Capitalize, "3RD élan", "3rd Élan" },
        { ZPRTextTransform::Uppercase, "straße", "STRASSE" },
        { ZPRTextTransform::Lowercase, "ÀÉ Ω", "àé ω" },
        { ZPRTextTransform::None, "MiXeD", "MiXeD" },
        { ZPRTextTransform::Undefined, "MiXeD", "MiXeD" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ZPRTextAttributes attributes;
        attributes.textTransform = c.transform;
        EXPECT_EQ(attributes.applyTextAttributesToText(c.input), c.expected);
    }
}

TEST(ZPRTextAttributes, AbsurdSizesAreClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Negative values and minus infinity become 0, values above kZPRMaximumTextSize and infinity
    // become that maximum, and 15 passes through unchanged.
    EXPECT_EQ(ZPRSanitizedTextSize(-3, "fontSize"), 0);
    EXPECT_EQ(ZPRSanitizedTextSize(1e9, "fontSize"), kZPRMaximumTextSize);
    EXPECT_EQ(ZPRSanitizedTextSize(inf, "lineHeight"), kZPRMaximumTextSize);
    EXPECT_EQ(ZPRSanitizedTextSize(-inf, "lineHeight"), 0);
    EXPECT_EQ(ZPRSanitizedTextSize(15, "fontSize"), 15);
    // NaN passes through, so a prop the script leaves unset stays unset.
    EXPECT_TRUE(std::isnan(ZPRSanitizedTextSize(kZPRUnsetNumber, "fontSize")));
}

} // namespace
} // namespace zephra
