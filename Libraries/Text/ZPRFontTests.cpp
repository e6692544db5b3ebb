// Resolving fonts from script values, and the platform attributes a run's attributes become, with
// the pinned test fonts (the DejaVu families; "System" is DejaVu Sans).

#include "Libraries/Text/ZPRFont.h"
#include "Libraries/Text/ZPRTextAttributes.h"
#include "platform/text/testing/PinnedFonts.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// The pinned fonts are installed once for the whole suite, before any test in it runs.
class ZPRFontTest : public testing::Test {
protected:
    static void SetUpTestSuite() { usePinnedFontsForTesting(); }
};

Font resolve(std::optional<std::string> family, double size, std::optional<std::string> weight = std::nullopt,
    std::optional<std::string> style = std::nullopt, double multiplier = 1)
{
    // No base font and no variants, so every result depends only on the values given.
    return ZPRFont::updateFont(std::nullopt, family, size, weight, style, std::nullopt, multiplier);
}

TEST_F(ZPRFontTest, SystemFamilyWithWeightsAndItalics)
{
    struct Case {
        const char* name;
        std::optional<std::string> family, weight, style;
        double expectedWeight;
        bool italic;
    };
    const Case cases[] = {
        { "no family is the system font", std::nullopt, std::nullopt, std::nullopt, FontWeight::Regular, false },
        { "System at 600 is semibold", "System", "600", std::nullopt, FontWeight::Semibold, false },
        { "System bold italic", "System", "bold", "italic", FontWeight::Bold, true },
        { "oblique counts as italic", "System", std::nullopt, "oblique", FontWeight::Regular, true },
        { "unknown weight text is regular", "System", "heavy-ish", std::nullopt, FontWeight::Regular, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case goes through the cached system-font path, so the family is the pinned system
        // family at 17 points.
        Font font = resolve(c.family, 17, c.weight, c.style);
        EXPECT_EQ(font.familyName(), "DejaVu Sans");
        EXPECT_EQ(font.pointSize(), 17);
        EXPECT_EQ(font.weight(), c.expectedWeight);
        EXPECT_EQ(font.isItalic(), c.italic);
    }
}

TEST_F(ZPRFontTest, NamedFamiliesPickTheNearestFace)
{
    // DejaVu Serif has faces, so step 7 picks the one whose name-suffix weight is nearest to bold.
    Font bold = resolve("DejaVu Serif", 12, "bold");
    EXPECT_EQ(bold.familyName(), "DejaVu Serif");
    EXPECT_EQ(ZPRFont::weightOfFont(bold), FontWeight::Bold);
    Font italic = resolve("DejaVu Serif", 12, std::nullopt, "italic");
    EXPECT_TRUE(italic.isItalic());
    EXPECT_EQ(italic.familyName(), "DejaVu Serif");
}

TEST_F(ZPRFontTest, FaceNameAsFamilyTakesTheFacesFamilyAndWeight)
{
    // The face's own weight, unless a weight is given.
    Font face = resolve("DejaVuSerif-Bold", 13);
    EXPECT_EQ(face.familyName(), "DejaVu Serif");
    EXPECT_EQ(ZPRFont::weightOfFont(face), FontWeight::Bold);
    EXPECT_EQ(face.pointSize(), 13);
    // An explicit "normal" overrides the face's weight, so the search then picks the family's
    // regular face.
    Font regular = resolve("DejaVuSerif-Bold", 13, "normal");
    EXPECT_EQ(regular.familyName(), "DejaVu Serif");
    EXPECT_EQ(ZPRFont::weightOfFont(regular), FontWeight::Regular);
}

TEST_F(ZPRFontTest, UnknownFamilyFallsBackToTheSystemFontAtTheSize)
{
    // The family is unknown, so the error is logged and the cached system font at size 21 and bold
    // weight is used.
    Font font = resolve("No Such Family", 21, "bold");
    EXPECT_EQ(font.familyName(), "DejaVu Sans");
    EXPECT_EQ(font.pointSize(), 21);
    EXPECT_EQ(font.weight(), FontWeight::Bold);
}

TEST_F(ZPRFontTest, SizesAndMultipliers)
{
    struct Case {
        const char* name;
        double size, multiplier, expected;
    };
    const Case cases[] = {
        { "15 x 1.3 rounds 19.5 up", 15, 1.3, 20 },
        { "size 0 is the default 14", 0, 1, 14 },
        { "multiplier 0 leaves the size", 10, 0, 10 },
        { "a smaller multiplier rounds to a whole point", 15, 0.9, 14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve(std::nullopt, c.size, std::nullopt, std::nullopt, c.multiplier).pointSize(), c.expected);
    }
}

TEST_F(ZPRFontTest, VariantsBecomeFeaturesAndUnknownNamesAreDropped)
{
    Font font = ZPRFont::updateFont(std::nullopt, std::string("System"), 12, std::nullopt, std::nullopt,
        std::vector<std::string> { "tabular-nums", "no-such-variant", "small-caps", "stylistic-twenty" }, 1);
    std::vector<std::string> tags;
    for (const FontFeature& feature : font.features())
        tags.push_back(feature.tag);
    // Tags keep the input order, and the unknown name is dropped; stylistic-twenty is the last
    // entry of the generated table.
    EXPECT_EQ(tags, (std::vector<std::string> { "tnum", "smcp", "ss20" }));
}

TEST_F(ZPRFontTest, WeightFromTheFaceNameSuffix)
{
    struct Case {
        const char* face;
        double weight;
    };
    const Case cases[] = {
        { "DejaVuSans-Bold", FontWeight::Bold },
        { "DejaVuSans-ExtraLight", FontWeight::Light },
        { "DejaVuSans", FontWeight::Regular },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        std::optional<Font> font = Font::named(c.face, 12);
        ASSERT_TRUE(font);
        EXPECT_EQ(ZPRFont::weightOfFont(*font), c.weight);
    }
}

TEST_F(ZPRFontTest, EffectiveAttributesOnlyCarryWhatIsSet)
{
    ZPRTextAttributes plain;
    StringAttributes attributes = plain.effectiveTextAttributes();
    // The font is always present; the other attributes appear only when something sets them.
    EXPECT_TRUE(attributes.font);
    EXPECT_FALSE(attributes.foregroundColor);
    EXPECT_FALSE(attributes.backgroundColor);
    EXPECT_FALSE(attributes.paragraphStyle);
    EXPECT_FALSE(attributes.underlineStyle);
    EXPECT_FALSE(attributes.shadow);
    EXPECT_TRUE(attributes.custom.empty());

    // Both decorations, coloured with the foreground colour when no decoration colour is set.
    ZPRTextAttributes decorated;
    decorated.foregroundColor = ZPRColor(ZPRRGBA { 0, 0.5, 0, 1 });
    // A combined decoration line sets both the underline and the strikethrough style.
    decorated.textDecorationLine = ZPRTextDecorationLineType::UnderlineStrikethrough;
    decorated.tag = 7;
    decorated.isHighlighted = true;
    attributes = decorated.effectiveTextAttributes();
    EXPECT_EQ(attributes.underlineStyle, UnderlineStyle::Single);
    EXPECT_EQ(attributes.strikethroughStyle, UnderlineStyle::Single);
    ASSERT_TRUE(attributes.underlineColor && attributes.strikethroughColor);
    EXPECT_EQ(attributes.underlineColor->resolvedColor({}), (ZPRRGBA { 0, 0.5, 0, 1 }));
    EXPECT_EQ(attributes.strikethroughColor->resolvedColor({}), (ZPRRGBA { 0, 0.5, 0, 1 }));
    const CustomAttributeValue* tag = attributes.customValue(kZPRTextAttributesTagAttributeName);
    ASSERT_TRUE(tag);
    // The tag is stored as an int64_t custom value, so std::get must name that type.
    EXPECT_EQ(std::get<int64_t>(*tag), 7);
    EXPECT_TRUE(attributes.customValue(kZPRTextAttributesIsHighlightedAttributeName));

    // An opacity alone brings both colours in; only the underline with a dotted style.
    ZPRTextAttributes faded;
    faded.opacity = 0.5;
    faded.textDecorationLine = ZPRTextDecorationLineType::Underline;
    faded.textDecorationStyle = 257;
    attributes = faded.effectiveTextAttributes();
    ASSERT_TRUE(attributes.foregroundColor);
    // Opacity alone makes the colours appear: the default opaque black becomes black at 0.5 alpha,
    // and the background comes out with zero alpha.
    EXPECT_EQ(attributes.foregroundColor->resolvedColor({}), (ZPRRGBA { 0, 0, 0, 0.5 }));
    ASSERT_TRUE(attributes.backgroundColor);
    EXPECT_EQ(attributes.backgroundColor->resolvedColor({}).alpha, 0);
    EXPECT_EQ(attributes.underlineStyle, UnderlineStyle::Single | UnderlineStyle::PatternDot);
    // Only the underline was asked for, so there is no strikethrough style.
    EXPECT_FALSE(attributes.strikethroughStyle);
}

} // namespace
} // namespace zephra
