/*
 * Tests of fonts against the pinned font set: the catalog's families and face order, the system
 * font and its configured family, resolution of face names and of requested weights and traits,
 * features from platform selectors, and metrics. Each test builds fonts through the public Font
 * and FontCatalog calls and checks names, traits or measured ink. The suite pins the fonts once
 * before any test, so every expectation assumes that only DejaVu faces are installed.
 */
#include "platform/text/Font.h"

#include "platform/text/FontCatalog.h"
#include "platform/text/testing/PinnedFonts.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace zephra {
namespace {

class FontTest : public testing::Test {
protected:
    // Runs once before the suite's first test; the font configuration is read on first use, so
    // pinning must come before any font is asked for.
    static void SetUpTestSuite() { usePinnedFontsForTesting(); }
};

TEST_F(FontTest, PinnedCatalogHoldsOnlyDejaVu)
{
    auto families = FontCatalog::familyNames();
    ASSERT_FALSE(families.empty());
    // rfind with position 0 is a starts-with check: each family name must begin with "DejaVu".
    for (const auto& family : families)
        EXPECT_EQ(family.rfind("DejaVu", 0), 0u) << family;
    EXPECT_TRUE(FontCatalog::hasFamily("dejavu sans")) << "family names compare without case";
    EXPECT_FALSE(FontCatalog::hasFamily("Nonexistent Sans"));
    EXPECT_TRUE(FontCatalog::fontNames("Nonexistent Sans").empty());

    auto names = FontCatalog::fontNames("DejaVu Serif");
    ASSERT_GE(names.size(), 2u);
    // Regular weights sort first among a family's faces, so the plain face leads the list.
    EXPECT_EQ(names.front(), "DejaVuSerif") << "the regular face comes first";
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVuSerif-Bold"), names.end());
}

TEST_F(FontTest, SystemFontUsesTheConfiguredFamily)
{
    Font regular = Font::systemFont(17);
    EXPECT_EQ(regular.familyName(), "DejaVu Sans");
    EXPECT_EQ(regular.pointSize(), 17);
    EXPECT_EQ(regular.fontName(), "DejaVuSans");

    Font bold = Font::systemFont(17, FontWeight::Bold);
    EXPECT_EQ(bold.weight(), FontWeight::Bold);
    EXPECT_EQ(bold.fontName(), "DejaVuSans-Bold");
    EXPECT_NE(bold, regular);
    EXPECT_EQ(Font::systemFont(17), regular) << "equal requests give equal fonts";

    Font italic = regular.withTraits(true, false);
    EXPECT_TRUE(italic.isItalic());
    EXPECT_EQ(italic.fontName(), "DejaVuSans-Oblique");
    // Passing false for both traits leaves the italic font italic, because withTraits only adds
    // traits.
    EXPECT_EQ(italic.withTraits(false, false), italic) << "traits are only ever added";

    // The system family is process-wide state, so the next line restores the default for the tests
    // that follow.
    FontCatalog::setSystemFontFamily("DejaVu Serif");
    EXPECT_EQ(Font::systemFont(12).fontName(), "DejaVuSerif");
    FontCatalog::setSystemFontFamily(std::string(FontCatalog::kDefaultSystemFamily));
    // "System" is the alias scripts use, and matching resolves it to the configured family.
    EXPECT_EQ(Font::matching({ "System", {}, 12, FontWeight::Regular, false, false, {} })->familyName(), "DejaVu Sans");
}

TEST_F(FontTest, FaceNamesResolveToTheirFamilyAndTraits)
{
    struct Case {
        const char* name;
        const char* family;
        double weight;
        bool italic;
        bool condensed;
    };
    // Names may be PostScript names, full names with spaces, or any case, and a weight word maps
    // to the nearest FontWeight constant, as ExtraLight gives Thin.
    const Case cases[] = {
        { "DejaVuSans-Bold", "DejaVu Sans", FontWeight::Bold, false, false },
        { "DejaVu Sans Bold", "DejaVu Sans", FontWeight::Bold, false, false },
        { "dejavuserif-italic", "DejaVu Serif", FontWeight::Regular, true, false },
        { "DejaVuSansCondensed-BoldOblique", "DejaVu Sans", FontWeight::Bold, true, true },
        { "DejaVuSans-ExtraLight", "DejaVu Sans", FontWeight::Thin, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = Font::named(c.name, 13);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->weight(), c.weight);
        EXPECT_EQ(font->isItalic(), c.italic);
        EXPECT_EQ(font->isCondensed(), c.condensed);
        EXPECT_EQ(font->pointSize(), 13);
    }
    EXPECT_FALSE(Font::named("NoSuchFace-Bold", 12));
}

TEST_F(FontTest, MatchingPicksTheNearestWeightWithTheWantedTraits)
{
    struct Case {
        double weight;
        bool italic;
        bool condensed;
        const char* fontName;
    };
    // The nearest available face wins: Semibold falls to the bold face, and Black italic falls to
    // BoldOblique.
    const Case cases[] = {
        { FontWeight::Regular, false, false, "DejaVuSans" },
        { FontWeight::Semibold, false, false, "DejaVuSans-Bold" },
        { FontWeight::UltraLight, false, false, "DejaVuSans-ExtraLight" },
        { FontWeight::Black, true, false, "DejaVuSans-BoldOblique" },
        { FontWeight::Regular, false, true, "DejaVuSansCondensed" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontName);
        auto font = Font::matching({ "DejaVu Sans", {}, 15, c.weight, c.italic, c.condensed, {} });
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), c.fontName);
    }
    EXPECT_FALSE(Font::matching({ "Nonexistent Sans", {}, 15, FontWeight::Regular, false, false, {} }));
}

TEST_F(FontTest, FeaturesFromPlatformSelectors)
{
    struct Case {
        int type;
        int selector;
        std::optional<FontFeature> feature;
    };
    // Each platform type and selector pair maps to one OpenType tag: selectors 2 and 40 of type 35
    // give ss01 and ss20, while 3, 42 and unknown types give none.
    const Case cases[] = {
        { 37, 1, FontFeature { "smcp", 1 } },
        { 21, 0, FontFeature { "onum", 1 } },
        { 21, 1, FontFeature { "lnum", 1 } },
        { 6, 0, FontFeature { "tnum", 1 } },
        { 6, 1, FontFeature { "pnum", 1 } },
        { 35, 2, FontFeature { "ss01", 1 } },
        { 35, 40, FontFeature { "ss20", 1 } },
        { 35, 3, std::nullopt },
        { 35, 42, std::nullopt },
        { 37, 0, std::nullopt },
        { 99, 1, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.selector);
        EXPECT_EQ(fontFeatureForSelector(c.type, c.selector), c.feature);
    }

    // The second withFeatures replaces the earlier tnum value but keeps its place, so the string
    // lists tnum before smcp.
    Font font = Font::systemFont(12).withFeatures({ { "tnum", 1 }, { "smcp", 1 } }).withFeatures({ { "tnum", 0 } });
    EXPECT_EQ(font.pangoFeatures(), "tnum=0,smcp=1") << "a later setting of a tag replaces the earlier";
    EXPECT_NE(font, Font::systemFont(12));
}

TEST_F(FontTest, MetricsAreConsistentAndScaleWithSize)
{
    const FontMetrics small = Font::systemFont(12).metrics();
    const FontMetrics large = Font::systemFont(24).metrics();
    EXPECT_GT(small.ascender, 0);
    EXPECT_LT(small.descender, 0);
    // The descender is negative, so subtracting it adds the depth below the baseline to the
    // height.
    EXPECT_DOUBLE_EQ(small.lineHeight, small.ascender - small.descender + small.leading);
    EXPECT_GT(small.capHeight, small.xHeight);
    EXPECT_LT(small.capHeight, small.ascender);
    EXPECT_GT(small.underlineThickness, 0);
    // Metrics scale linearly with size: going from 12 to 24 points doubles each of them.
    EXPECT_NEAR(large.ascender, 2 * small.ascender, 0.01);
    EXPECT_NEAR(large.descender, 2 * small.descender, 0.01);
    EXPECT_NEAR(large.capHeight, 2 * small.capHeight, 0.01);
    // The cap and x heights agree with the ink of "H" and "x".
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // At 240 points, twenty times the 12-point font, dividing the ink extents by 20 gives the
    // 12-point heights compared below.
    cairo_set_font_size(cr, 240);
    cairo_text_extents_t capital, small_x;
    cairo_text_extents(cr, "H", &capital);
    cairo_text_extents(cr, "x", &small_x);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_NEAR(small.capHeight, capital.height / 20, 0.1);
    EXPECT_NEAR(small.xHeight, small_x.height / 20, 0.1);
}

} // namespace
} // namespace zephra
