/*
 * Checks TextStorage against layouts made under pinned fonts: line breaking, truncation, hit
 * testing, glyph rectangles, alignment, line heights, shaping attributes, attachments, layout
 * reuse and sharing, pixel output of draw(), and use from several threads. Each test builds
 * storages from an AttributedString and a TextContainer made by the helpers below, then compares
 * geometry either with font metrics or with other geometry from the same storage, so most
 * expectations hold whatever the exact glyph widths are. Pixel tests draw into ARGB32 Cairo
 * surfaces and read them back through Pixels, checking that every coloured pixel lies inside the
 * rectangles the storage reports.
 */
#include "platform/text/TextStorage.h"

#include "platform/text/TextContents.h"
#include "platform/text/testing/PinnedFonts.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <thread>

namespace zephra {
namespace {

// The fixture only switches to the pinned fonts; each test makes its own storages and surfaces.
class TextStorageTest : public testing::Test {
protected:
    // Runs once before any test of the suite, so every measurement, including the recorded sizes,
    // is taken with the same fonts.
    static void SetUpTestSuite() { usePinnedFontsForTesting(); }
};

// Attributes with the 16-, 20- or other point system font and, when given, a paragraph style;
// every other attribute keeps its default.
StringAttributes withFont(double size, std::optional<ParagraphStyle> paragraph = std::nullopt)
{
    StringAttributes attributes;
    attributes.font = Font::systemFont(size);
    attributes.paragraphStyle = paragraph;
    return attributes;
}

// Height defaults to unlimited and the line limit to 0, which the cases below use as no limit, so
// container(120) only bounds the width.
TextContainer container(double width, double height = TextContainer::kUnlimited, LineBreakMode mode = LineBreakMode::WordWrapping,
    size_t lines = 0)
{
    return { { width, height }, mode, lines };
}

// At 16 points and width 120 this wraps to at least three lines, which the wrapping, truncation
// and sharing tests rely on.
constexpr const char* kParagraph = "Hello wonderful world of text, quite long enough to wrap";

TEST_F(TextStorageTest, OneLineMeasuresItsFont)
{
    // An unlimited width keeps the whole word on one line.
    TextStorage storage(AttributedString("Hello", withFont(24)), container(TextContainer::kUnlimited));
    const FontMetrics& metrics = Font::systemFont(24).metrics();
    const CGRect used = storage.usedRect();
    EXPECT_EQ(used.x, 0);
    EXPECT_EQ(used.y, 0);
    // A single line with no paragraph style is exactly its font's ascender minus descender tall.
    EXPECT_NEAR(used.height, metrics.ascender - metrics.descender, 1e-6);
    EXPECT_GT(used.width, 50);
    ASSERT_EQ(storage.lineFragments().size(), 1u);
    // The baseline sits one ascender below the top of the first line.
    EXPECT_NEAR(storage.lineFragments()[0].baseline, metrics.ascender, 1e-6);
    // Five characters are the whole text, so their bounding rectangle is the used rectangle.
    EXPECT_EQ(storage.boundingRect({ 0, 5 }), used);
    EXPECT_EQ(storage.laidOutRange(), (TextRange { 0, 5 }));
    EXPECT_FALSE(storage.isTruncated());

    // An empty text has no lines, a zero used rectangle, and every point hits index 0 with
    // fraction 0.
    TextStorage empty(AttributedString(), container(100));
    EXPECT_EQ(empty.usedRect(), CGRect {});
    EXPECT_TRUE(empty.lineFragments().empty());
    EXPECT_EQ(empty.characterIndex({ 5, 5 }), CharacterHit {});
}

// Sizes recorded under the pinned fonts (DejaVu 2.37, unhinted). They change only when the fonts or
// the way text is laid out change, and then every measured layout moves with them.
TEST_F(TextStorageTest, PinnedFontsMeasureTheSameEverywhere)
{
    // Each case gives a text, a font, a container width and the used size and line count recorded
    // for them.
    struct Case {
        const char* text;
        std::optional<Font> font;
        double width;
        CGSize used;
        size_t lines;
    };
    const Case cases[] = {
        { "Hello", Font::systemFont(24), TextContainer::kUnlimited, { 60.832031, 27.9375 }, 1 },
        { "Wrapped paragraph of text for a fixed width", Font::named("DejaVuSerif-Bold", 17), 150, { 138.238281, 79.886719 }, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StringAttributes attributes;
        attributes.font = c.font;
        // Only the width is limited, so the line count comes from wrapping alone.
        TextStorage storage(AttributedString(c.text, attributes), container(c.width));
        // A tolerance of 1e-3 absorbs rounding but not a change in shaping or line breaking.
        EXPECT_NEAR(storage.usedRect().width, c.used.width, 1e-3);
        EXPECT_NEAR(storage.usedRect().height, c.used.height, 1e-3);
        EXPECT_EQ(storage.lineFragments().size(), c.lines);
    }
}

// Lines must follow each other with no gap in characters or in height, and together cover the
// whole string.
TEST_F(TextStorageTest, WrappedLinesStackAndCoverTheText)
{
    AttributedString string(kParagraph, withFont(16));
    TextStorage storage(string, container(120));
    const auto& lines = storage.lineFragments();
    ASSERT_GE(lines.size(), 3u);
    size_t next = 0;
    double top = 0;
    for (const auto& line : lines) {
        // Each line starts at the character right after the previous line's end, starting from 0.
        EXPECT_EQ(line.characterRange.location, next);
        EXPECT_EQ(line.rect.y, top);
        // The glyphs never pass the container width, while the line rectangle always spans it
        // exactly.
        EXPECT_LE(line.usedRect.width, 120 + 1e-9);
        EXPECT_EQ(line.rect.width, 120);
        next = line.characterRange.end();
        top += line.rect.height;
    }
    EXPECT_EQ(next, string.length());
    // Stacked line heights add up to the used height, since lines start at 0 and leave no space
    // between them.
    EXPECT_NEAR(storage.usedRect().height, top, 1e-9);
    // The space a line breaks at belongs to that line.
    EXPECT_EQ(string.substring(lines[0].characterRange).back(), ' ');
}

TEST_F(TextStorageTest, LineLimitsAndHeightEndTheText)
{
    // Each case names a line-break mode, a line limit and a height, and the number of lines and
    // whether an ellipsis should result.
    struct Case {
        const char* name;
        LineBreakMode mode;
        size_t maximumLines;
        double height;
        size_t keptLines;
        bool ellipsis;
    };
    // The natural height of one 16-point line; 2 × lineHeight keeps two lines, and 2.5 ×
    // lineHeight still keeps two because the third does not fit.
    const double lineHeight = Font::systemFont(16).metrics().ascender - Font::systemFont(16).metrics().descender;
    const Case cases[] = {
        { "two lines, tail", LineBreakMode::TruncatingTail, 2, TextContainer::kUnlimited, 2, true },
        { "two lines, head", LineBreakMode::TruncatingHead, 2, TextContainer::kUnlimited, 2, true },
        { "two lines, middle", LineBreakMode::TruncatingMiddle, 2, TextContainer::kUnlimited, 2, true },
        { "two lines, clipped", LineBreakMode::Clipping, 2, TextContainer::kUnlimited, 2, false },
        { "one line, tail", LineBreakMode::TruncatingTail, 1, TextContainer::kUnlimited, 1, true },
        { "height of two lines, tail", LineBreakMode::TruncatingTail, 0, 2 * lineHeight, 2, true },
        { "height of two and a half, wrapping", LineBreakMode::WordWrapping, 0, 2.5 * lineHeight, 2, false },
    };
    AttributedString string(kParagraph, withFont(16));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Width 120 as in the wrapping test, so kParagraph needs more lines than any case keeps.
        TextStorage storage(string, container(120, c.height, c.mode, c.maximumLines));
        const auto& lines = storage.lineFragments();
        ASSERT_EQ(lines.size(), c.keptLines);
        // Every case leaves text over, with or without an ellipsis.
        EXPECT_TRUE(storage.isTruncated());
        const LineFragment& last = lines.back();
        // Only the last kept line may carry a truncated range.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(lines[i].truncatedRange.empty());
        // Clipping and wrapping just stop: nothing is marked truncated, and the laid-out range
        // ends before the string does.
        if (!c.ellipsis) {
            EXPECT_TRUE(last.truncatedRange.empty());
            EXPECT_LT(storage.laidOutRange().end(), string.length());
            continue;
        }
        // The ellipsised line takes the rest of the paragraph; the truncated characters lie inside it.
        EXPECT_EQ(storage.laidOutRange(), string.wholeRange());
        // The ellipsised line runs to the end of the string, so laidOutRange covers the whole text
        // even though characters are hidden.
        EXPECT_EQ(last.characterRange.end(), string.length());
        ASSERT_FALSE(last.truncatedRange.empty());
        EXPECT_GE(last.truncatedRange.location, last.characterRange.location);
        EXPECT_LE(last.truncatedRange.end(), last.characterRange.end());
        EXPECT_LE(last.usedRect.width, 120 + 1e-9);
        // Tail truncation drops characters up to the string's end.
        if (c.mode == LineBreakMode::TruncatingTail) {
            EXPECT_EQ(last.truncatedRange.end(), string.length());
        }
        // Head truncation drops characters from the start of the last line.
        if (c.mode == LineBreakMode::TruncatingHead) {
            EXPECT_EQ(last.truncatedRange.location, last.characterRange.location);
        }
        // Middle truncation drops characters strictly inside the line, keeping some at each end.
        if (c.mode == LineBreakMode::TruncatingMiddle) {
            EXPECT_GT(last.truncatedRange.location, last.characterRange.location);
            EXPECT_LT(last.truncatedRange.end(), string.length());
        }
    }

    // A text that fits in its one allowed line is not truncated even in a truncating mode.
    TextStorage fits(AttributedString("Short", withFont(16)), container(120, TextContainer::kUnlimited, LineBreakMode::TruncatingTail, 1));
    EXPECT_FALSE(fits.isTruncated());
    EXPECT_TRUE(fits.lineFragments()[0].truncatedRange.empty());
}

TEST_F(TextStorageTest, CharacterAtPoint)
{
    // Seven characters, so the last index is 6.
    AttributedString string("abc def", withFont(20));
    TextStorage storage(string, container(TextContainer::kUnlimited));
    // The rectangle of b, index 1; the fractions below are (x − b.x) / b.width, so a quarter of
    // its width gives 0.25.
    const CGRect b = storage.boundingRect({ 1, 1 });
    // Half the first line's height, a y inside that line.
    const double middle = storage.lineFragments()[0].rect.height / 2;
    struct Case {
        const char* name;
        CGPoint point;
        size_t index;
        double fraction;
    };
    // Points outside the text clamp: left of the line gives fraction 0 at index 0, right of it
    // fraction 1 at the last index, and above or below still picks by x.
    const Case cases[] = {
        { "before the first character", { -10, middle }, 0, 0 },
        { "after the last character", { 500, middle }, 6, 1 },
        { "middle of b", { b.x + b.width / 2, middle }, 1, 0.5 },
        { "a quarter into b", { b.x + b.width / 4, middle }, 1, 0.25 },
        { "above the text, over b", { b.x + b.width / 2, -40 }, 1, 0.5 },
        { "below the text, after the end", { 500, 300 }, 6, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterHit hit = storage.characterIndex(c.point);
        EXPECT_EQ(hit.index, c.index);
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-6);
    }

    // The second line of a wrapped text, and indices after an emoji counted in UTF-16 units.
    AttributedString emoji("\xF0\x9F\x98\x80 x y", withFont(20));
    // Width 30 forces a wrap; the emoji takes indices 0 and 1 and the space index 2, so the second
    // line starts at index 3 or later.
    TextStorage wrapped(emoji, container(30));
    ASSERT_GE(wrapped.lineFragments().size(), 2u);
    const LineFragment& second = wrapped.lineFragments()[1];
    // One point inside the second line's glyphs and its top, so the hit lands on that line's first
    // character.
    CharacterHit hit = wrapped.characterIndex({ second.usedRect.x + 1, second.rect.y + 1 });
    EXPECT_EQ(hit.index, second.characterRange.location);
    EXPECT_GE(hit.index, 3u);
}

TEST_F(TextStorageTest, GlyphRectsFollowTheCharacters)
{
    AttributedString string("ab\xF0\x9F\x98\x80"
                            "c",
        withFont(20));
    // The emoji takes two UTF-16 units, indices 2 and 3, so c is at index 4 and the length is 5.
    TextStorage storage(string, container(TextContainer::kUnlimited));
    const CGRect a = storage.boundingRect({ 0, 1 });
    const CGRect b = storage.boundingRect({ 1, 1 });
    const CGRect emoji = storage.boundingRect({ 2, 2 });
    // Neighbouring characters touch: each rectangle ends where the next one begins.
    EXPECT_NEAR(a.x + a.width, b.x, 1e-9);
    EXPECT_NEAR(b.x + b.width, emoji.x, 1e-9);
    // Asking for only the second unit of the surrogate pair gives the rectangle of the whole
    // emoji.
    EXPECT_EQ(storage.boundingRect({ 3, 1 }), emoji) << "half a surrogate pair is the whole character";
    // Glyph rectangles take the full line height, not the glyph's ink.
    EXPECT_EQ(a.height, storage.lineFragments()[0].rect.height);
    EXPECT_EQ(storage.boundingRect({ 9, 2 }), CGRect {}) << "past the end has no glyphs";

    // A range over two lines: one rectangle per line, and their union.
    TextStorage wrapped(AttributedString("aaaa bbbb", withFont(20)), container(60));
    ASSERT_EQ(wrapped.lineFragments().size(), 2u);
    // Range {2, 5} is indices 2 to 6: the last two a's and the space on the first line, two b's on
    // the second.
    auto rects = wrapped.enclosingRects({ 2, 5 });
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].y, wrapped.lineFragments()[1].rect.y);
    const CGRect both = wrapped.boundingRect({ 2, 5 });
    // Their union starts at the first line's top and reaches the second line's bottom, so it is as
    // tall as the whole text.
    EXPECT_EQ(both.y, 0);
    EXPECT_NEAR(both.height, wrapped.usedRect().height, 1e-9);
}

TEST_F(TextStorageTest, AlignmentAndDirection)
{
    constexpr const char* kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // Four Hebrew letters.
    struct Case {
        const char* name;
        const char* text;
        TextAlignment alignment;
        WritingDirection direction;
        // Where the used rectangle should sit in the 300-point container.
        enum { Left, Center, Right } expected;
    };
    const Case cases[] = {
        { "natural, latin", "Hello", TextAlignment::Natural, WritingDirection::Natural, Case::Left },
        { "natural, hebrew", kHebrew, TextAlignment::Natural, WritingDirection::Natural, Case::Right },
        { "natural, latin written right to left", "Hello", TextAlignment::Natural, WritingDirection::RightToLeft, Case::Right },
        { "left, hebrew", kHebrew, TextAlignment::Left, WritingDirection::Natural, Case::Left },
        { "right, latin", "Hello", TextAlignment::Right, WritingDirection::Natural, Case::Right },
        { "center", "Hello", TextAlignment::Center, WritingDirection::Natural, Case::Center },
        { "justified single line is natural", "Hello", TextAlignment::Justified, WritingDirection::Natural, Case::Left },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphStyle paragraph;
        paragraph.alignment = c.alignment;
        paragraph.baseWritingDirection = c.direction;
        TextStorage storage(AttributedString(c.text, withFont(20, paragraph)), container(300));
        const CGRect used = storage.usedRect();
        // A range longer than the text covers all its glyphs, so this is the glyph extent of the
        // whole line.
        const CGRect glyphs = storage.boundingRect({ 0, 20 });
        // Alignment moves the glyphs themselves, not only the reported used rectangle.
        EXPECT_NEAR(glyphs.x, used.x, 1e-6) << "glyphs are drawn where the used rectangle says";
        switch (c.expected) {
        case Case::Left:
            EXPECT_NEAR(used.x, 0, 1e-6);
            break;
        case Case::Right:
            // Right aligned: the used rectangle ends at the container's right edge.
            EXPECT_NEAR(used.x + used.width, 300, 1e-6);
            break;
        case Case::Center:
            // Centred: the used rectangle's middle is at 150, half of 300.
            EXPECT_NEAR(used.x + used.width / 2, 150, 1e-6);
            break;
        }
    }

    // A justified paragraph fills every line but its last (lines of several words: Pango spreads a
    // lone word's letters instead, past the width).
    ParagraphStyle justified;
    justified.alignment = TextAlignment::Justified;
    // Short words give every line several spaces for justification to spread.
    TextStorage paragraph(AttributedString("aa bb ccc dd ee ffff gg hh ii jjj kk ll", withFont(16, justified)), container(120));
    const auto& lines = paragraph.lineFragments();
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NEAR(lines[i].usedRect.width, 120, 0.01) << i;
    // The last line keeps its natural width and starts at x 0, as natural alignment does for
    // left-to-right text.
    EXPECT_LT(lines.back().usedRect.width, 110);
    EXPECT_EQ(lines.back().usedRect.x, 0);

    // Right to left: the first character is the rightmost.
    TextStorage hebrew(AttributedString(kHebrew, withFont(20)), container(300));
    // In right-to-left text the first letter lies to the right of the second.
    EXPECT_GT(hebrew.boundingRect({ 0, 1 }).x, hebrew.boundingRect({ 1, 1 }).x);
    const LineFragment& line = hebrew.lineFragments()[0];
    // x 310 is right of the 300-point container: in right-to-left text that is before the first
    // character, index 0 with fraction 0.
    EXPECT_EQ(hebrew.characterIndex({ 310, line.baseline }).index, 0u);
    EXPECT_EQ(hebrew.characterIndex({ 310, line.baseline }).fraction, 0) << "right of the first character is before it";
    // x −10 is left of everything: after the last of the four letters, index 3 with fraction 1.
    EXPECT_EQ(hebrew.characterIndex({ -10, line.baseline }).index, 3u);
    EXPECT_EQ(hebrew.characterIndex({ -10, line.baseline }).fraction, 1) << "left of the last character is after it";
}

TEST_F(TextStorageTest, ParagraphLineHeightsKeepTheBaselineAtTheBottom)
{
    const FontMetrics& metrics = Font::systemFont(12).metrics();
    const double natural = metrics.ascender - metrics.descender;
    struct Case {
        const char* name;
        double minimum;
        double maximum;
        double height;
    };
    // Limits of 0 mean none; a minimum below the natural height changes nothing, while equal
    // minimum and maximum force that height.
    const Case cases[] = {
        { "no limits", 0, 0, natural },
        { "taller", 30, 30, 30 },
        { "shorter", 8, 8, 8 },
        { "minimum below natural", 5, 0, natural },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphStyle paragraph;
        paragraph.minimumLineHeight = c.minimum;
        paragraph.maximumLineHeight = c.maximum;
        // Width 50 breaks the four words onto at least two lines, so the second line's position
        // shows the first line's height.
        TextStorage storage(AttributedString("one two three four", withFont(12, paragraph)), container(50));
        const auto& lines = storage.lineFragments();
        ASSERT_GE(lines.size(), 2u);
        // The second line starts one line height down: 30 for "taller", 8 for "shorter".
        EXPECT_NEAR(lines[1].rect.y, c.height, 1e-9);
        // The second line's bottom is at 2 × height; adding the descender, which counts downward
        // as in ascender − descender, puts the baseline at the same distance from the bottom as
        // with no limits, so extra or missing height goes above the glyphs.
        EXPECT_NEAR(lines[1].baseline, 2 * c.height + metrics.descender, 1e-9);
    }
}

TEST_F(TextStorageTest, ShapingAttributes)
{
    // Letter spacing adds between characters.
    StringAttributes spaced = withFont(20);
    spaced.kern = 3;
    const double plain = TextStorage(AttributedString("abcd", withFont(20)), container(TextContainer::kUnlimited)).usedRect().width;
    const double wide = TextStorage(AttributedString("abcd", spaced), container(TextContainer::kUnlimited)).usedRect().width;
    // Four characters have three gaps, so 3 points of spacing widen the line by 3 × 3 = 9.
    EXPECT_NEAR(wide - plain, 3 * 3, 0.01);

    // Feature settings reach the shaper: DejaVu Sans joins "ffi" unless ligatures are turned off.
    StringAttributes noLigatures;
    // Turning the liga feature off should keep the three letters as separate glyphs and so change
    // the width.
    noLigatures.font = Font::systemFont(20).withFeatures({ { "liga", 0 } });
    const double joined = TextStorage(AttributedString("ffi", withFont(20)), container(TextContainer::kUnlimited)).usedRect().width;
    const double apart = TextStorage(AttributedString("ffi", noLigatures), container(TextContainer::kUnlimited)).usedRect().width;
    EXPECT_NE(joined, apart);

    // A baseline offset raises the glyphs and makes the line taller.
    StringAttributes raised = withFont(20);
    raised.baselineOffset = 6;
    AttributedString string("a", withFont(20));
    string.append("b", raised);
    TextStorage storage(string, container(TextContainer::kUnlimited));
    EXPECT_NEAR(storage.usedRect().height, Font::systemFont(20).metrics().ascender - Font::systemFont(20).metrics().descender + 6, 0.01);
}

TEST_F(TextStorageTest, AttachmentsStandOnTheBaseline)
{
    StringAttributes inlineView = withFont(12);
    // Bounds 20 wide and 40 tall with y 0, so the attachment stands right on the baseline and is
    // taller than a 12-point line.
    inlineView.attachment = TextAttachment { { 0, 0, 20, 40 } };
    // A custom attribute travels with the attachment character; it does not affect layout.
    inlineView.custom["view"] = int64_t { 5 };
    AttributedString string("ab", withFont(12));
    string.append(kAttachmentCharacter, inlineView);
    string.append("cd", withFont(12));
    TextStorage storage(string, container(TextContainer::kUnlimited));
    auto placements = storage.attachmentPlacements();
    ASSERT_EQ(placements.size(), 1u);
    const LineFragment& line = storage.lineFragments()[0];
    // "ab" comes first, so the attachment character is index 2.
    EXPECT_EQ(placements[0].characterIndex, 2u);
    EXPECT_FALSE(placements[0].truncated);
    EXPECT_NEAR(placements[0].frame.x, storage.boundingRect({ 2, 1 }).x, 1e-9);
    EXPECT_NEAR(placements[0].frame.width, 20, 1e-9);
    // The frame's bottom is the baseline, since the bounds' y is 0.
    EXPECT_NEAR(placements[0].frame.y + placements[0].frame.height, line.baseline, 1e-9);
    EXPECT_GE(line.rect.height, 40) << "the attachment makes the line taller";
    // The attachment's character takes the attachment's width in the line.
    EXPECT_NEAR(storage.boundingRect({ 2, 1 }).width, 20, 1e-9);

    // An attachment in the part an ellipsis replaces is reported as truncated.
    AttributedString longer("Some words before ", withFont(12));
    longer.append(kAttachmentCharacter, inlineView);
    longer.append(" and more words after it", withFont(12));
    // Width 100, one line and tail truncation leave the attachment, after the first 18 characters,
    // in the part the ellipsis replaces.
    TextStorage truncated(longer, container(100, TextContainer::kUnlimited, LineBreakMode::TruncatingTail, 1));
    placements = truncated.attachmentPlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_TRUE(placements[0].truncated);
}

TEST_F(TextStorageTest, GeometryAndDrawingReuseOneLayout)
{
    AttributedString string(kParagraph, withFont(16));
    // A custom attribute on the first five characters, removed again below without reshaping.
    string.addCustomAttribute("tag", int64_t { 3 }, { 0, 5 });
    TextStorage storage(string, container(120));
    // Geometry, hit testing and drawing below all use the layout made by this first call.
    storage.usedRect();
    storage.boundingRect({ 3, 9 });
    storage.characterIndex({ 10, 10 });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    cairo_t* cr = cairo_create(surface);
    storage.draw(cr, { 0, 0 });
    // Removing a custom attribute keeps the layout, and setting an equal container changes nothing
    // that matters for it.
    storage.removeCustomAttribute("tag", string.wholeRange());
    storage.setContainer(container(120));
    storage.lineFragments();
    // After all those queries and changes the text was shaped once.
    EXPECT_EQ(storage.layoutCountForTesting(), 1u);
    EXPECT_EQ(storage.attributedString().attributesAt(0).customValue("tag"), nullptr);

    // A narrower width changes the lines, so the next query shapes again.
    storage.setContainer(container(80));
    storage.usedRect();
    EXPECT_EQ(storage.layoutCountForTesting(), 2u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A storage made from a laid-out one shares its layout only where laying out anew would give the
// same lines; either way it answers what a storage made from scratch in its container answers.
TEST_F(TextStorageTest, StorageForAnotherContainerSharesTheLayoutOnlyWhenTheLinesHold)
{
    const AttributedString string(kParagraph, withFont(16));
    TextStorage measured(string, container(120));
    // The full height of the wrapped paragraph with no height limit.
    const double height = measured.usedRect().height;
    ASSERT_GE(measured.lineFragments().size(), 3u);
    const double oneLine = measured.lineFragments()[0].rect.height;
    // Two lines' height for at least three lines, so this storage is truncated and its layout is
    // not the whole text.
    TextStorage clipped(string, container(120, oneLine * 2));
    clipped.ensureLayout();
    ASSERT_TRUE(clipped.isTruncated());

    struct Case {
        const char* name;
        const TextStorage& source;
        TextContainer target;
        bool shares;
    };
    // Sharing needs the same width, line limit and mode, and a height that still holds every line;
    // a frame within 0.005 of the height still counts as fitting.
    const Case cases[] = {
        { "the measured height", measured, container(120, height), true },
        { "a taller frame", measured, container(120, height + 40), true },
        { "within the fit tolerance", measured, container(120, height - 0.005), true },
        { "a line short", measured, container(120, height - oneLine / 2), false },
        { "another width", measured, container(121, height), false },
        { "a line limit", measured, container(120, height, LineBreakMode::WordWrapping, 2), false },
        { "another line-break mode", measured, container(120, height, LineBreakMode::TruncatingTail), false },
        { "from a truncated layout", clipped, container(120), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made from the source, so it shares the source's layout exactly when layoutHoldsFor says
        // so.
        TextStorage derived(c.source, c.target);
        EXPECT_EQ(c.source.layoutHoldsFor(c.target), c.shares);
        TextStorage fresh(string, c.target);
        // Shared or not, the derived storage answers what one built from scratch in the same
        // container answers.
        EXPECT_EQ(derived.lineFragments(), fresh.lineFragments());
        EXPECT_EQ(derived.usedRect(), fresh.usedRect());
        EXPECT_EQ(derived.isTruncated(), fresh.isTruncated());
        EXPECT_EQ(derived.container(), c.target);
        // A shared layout means the derived storage never shaped; otherwise it shaped once on the
        // first query.
        EXPECT_EQ(derived.layoutCountForTesting(), c.shares ? 0u : 1u);
    }
    // layoutHoldsFor is false until ensureLayout or a query has made the layout.
    EXPECT_FALSE(TextStorage(string, container(120)).layoutHoldsFor(container(120))) << "nothing to share before layout";
}

// Pixels of an ARGB32 surface that are mostly red, mostly blue, or drawn at all.
struct Pixels {
    // Pixels are read straight from the surface memory, so the surface must be ARGB32 as created
    // in the tests.
    cairo_surface_t* surface;
    uint32_t at(int x, int y) const
    {
        // Flushes Cairo's pending drawing before the memory is read.
        cairo_surface_flush(surface);
        // Rows are stride bytes apart, which may exceed 4 × width.
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        return row[x];
    }
    // In ARGB32 red is bits 16 to 23, green 8 to 15 and blue 0 to 7; a strong red with weak green
    // and blue counts as red.
    static bool isRed(uint32_t p) { return ((p >> 16) & 0xff) > 0x80 && (p & 0xff) < 0x40 && ((p >> 8) & 0xff) < 0x40; }
    // Blue only needs weak red; green is not checked.
    static bool isBlue(uint32_t p) { return (p & 0xff) > 0x80 && ((p >> 16) & 0xff) < 0x40; }
};

TEST_F(TextStorageTest, DrawsGlyphsDecorationsAndBackgroundsInsideTheirRects)
{
    const int size = 200;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    StringAttributes red = withFont(24);
    red.foregroundColor = ZPRColor(ZPRRGBA { 1, 0, 0, 1 });
    auto storage = std::make_shared<TextStorage>(AttributedString("Hello", red), container(TextContainer::kUnlimited));
    const CGPoint origin { 30, 40 };
    // The test expects TextContents to draw the storage with its container's corner at the frame's
    // origin, (30, 40).
    TextContents contents(storage, { origin.x, origin.y, 150, 40 }, { 200, 200 });
    contents.draw(cr, { 0, 0, 200, 200 });

    // Bounds for the check below, in container coordinates, moved by origin when compared with
    // pixels.
    const CGRect used = storage->usedRect();
    Pixels pixels { surface };
    int inside = 0, outside = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A one-pixel margin around the used rectangle allows for antialiasing spilling past
            // it.
            bool within = x >= origin.x + used.x - 1 && x < origin.x + used.x + used.width + 1 && y >= origin.y + used.y - 1
                && y < origin.y + used.y + used.height + 1;
            uint32_t p = pixels.at(x, y);
            if (p == 0)
                continue;
            (within ? inside : outside)++;
            if (within) {
                // Fully opaque pixels inside must be red; partly transparent ones are antialiased
                // glyph edges.
                EXPECT_TRUE(Pixels::isRed(p) || (p >> 24) < 0xff) << "only red, or antialiased edges";
            }
        }
    }
    EXPECT_GT(inside, 100);
    // Nothing is drawn outside the used rectangle.
    EXPECT_EQ(outside, 0);

    // A blue underline below the baseline and a blue background behind a second text.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    StringAttributes decorated = withFont(24);
    decorated.underlineStyle = UnderlineStyle::Single;
    decorated.underlineColor = ZPRColor(ZPRRGBA { 0, 0, 1, 1 });
    decorated.backgroundColor = ZPRColor(ZPRRGBA { 0, 0, 1, 1 });
    TextStorage underlined(AttributedString("a b", decorated), container(TextContainer::kUnlimited));
    underlined.draw(cr, { 0, 0 });
    const LineFragment& line = underlined.lineFragments()[0];
    // A row one point past the font's underline position, measured from the baseline, so it is
    // under the line of text.
    const int belowBaseline = static_cast<int>(line.baseline + Font::systemFont(24).metrics().underlinePosition + 1);
    // The bottom row of the line at x 2 lies below the glyphs, so only the background can paint it
    // blue.
    EXPECT_TRUE(Pixels::isBlue(pixels.at(2, static_cast<int>(line.rect.height) - 1))) << "background fills the line's height";
    EXPECT_TRUE(Pixels::isBlue(pixels.at(static_cast<int>(line.usedRect.width / 2), belowBaseline)));
    // Three points past the used width nothing is drawn: background and underline end with the
    // glyphs.
    EXPECT_EQ(pixels.at(static_cast<int>(line.usedRect.width) + 3, belowBaseline), 0u);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Adjacent runs that differ only in colour each draw over their own characters, in their own colour.
TEST_F(TextStorageTest, ColourRunsInOneFontDrawOverTheirOwnCharacters)
{
    const int width = 300, height = 60;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    StringAttributes red = withFont(24);
    red.foregroundColor = ZPRColor(ZPRRGBA { 1, 0, 0, 1 });
    StringAttributes blue = withFont(24);
    blue.foregroundColor = ZPRColor(ZPRRGBA { 0, 0, 1, 1 });
    // Three runs in one font that differ only in colour: indices 0–3 red, 4–7 blue, 8–11 red.
    AttributedString text("HHHH", red);
    text.append("HHHH", blue);
    text.append("HHHH", red);
    TextStorage storage(std::move(text), container(TextContainer::kUnlimited));
    storage.draw(cr, { 0, 0 });

    const CGRect first = storage.boundingRect({ 0, 4 });
    const CGRect middle = storage.boundingRect({ 4, 4 });
    const CGRect last = storage.boundingRect({ 8, 4 });
    // A one-pixel margin on each side, as in the test above.
    auto within = [](const CGRect& rect, int x) { return x >= rect.x - 1 && x < rect.x + rect.width + 1; };
    Pixels pixels { surface };
    int redInside = 0, blueInside = 0, misplaced = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels.at(x, y);
            if (Pixels::isRed(p))
                (within(first, x) || within(last, x) ? redInside : misplaced)++;
            else if (Pixels::isBlue(p))
                (within(middle, x) ? blueInside : misplaced)++;
        }
    }
    EXPECT_GT(redInside, 100);
    EXPECT_GT(blueInside, 50);
    // Any red pixel outside the red runs or blue pixel outside the blue one counts as misplaced.
    EXPECT_EQ(misplaced, 0);
    // The runs follow each other left to right, overlapping by less than one point.
    EXPECT_GT(middle.x, first.x + first.width - 1);
    EXPECT_GT(last.x, middle.x + middle.width - 1);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(TextStorageTest, ShadowsFallOffsetFromTheGlyphs)
{
    const int size = 120;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // Checks a hard shadow and one blurred by 2 points.
    for (double blur : { 0.0, 2.0 }) {
        SCOPED_TRACE(blur);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        StringAttributes shadowed = withFont(30);
        // A fully transparent foreground leaves the shadow as the only thing drawn.
        shadowed.foregroundColor = ZPRColor(ZPRRGBA { 0, 0, 0, 0 });
        shadowed.shadow = TextShadow { { 0, 40 }, blur, ZPRColor(ZPRRGBA { 1, 0, 0, 1 }) };
        TextStorage storage(AttributedString("I", shadowed), container(TextContainer::kUnlimited));
        storage.draw(cr, { 10, 0 });
        const LineFragment& line = storage.lineFragments()[0];
        Pixels pixels { surface };
        const CGRect glyph = storage.boundingRect({ 0, 1 });
        // The middle of the glyph, shifted by the drawing origin's x of 10.
        const int x = static_cast<int>(10 + glyph.x + glyph.width / 2);
        // Five points above the baseline lies inside the glyph, where nothing should show.
        EXPECT_EQ(pixels.at(x, static_cast<int>(line.baseline - 5)), 0u) << "the transparent glyph itself draws nothing";
        // The same point moved 40 points down by the shadow's offset: baseline − 5 + 40 = baseline
        // + 35.
        EXPECT_NE(pixels.at(x, static_cast<int>(line.baseline + 35)), 0u) << "its shadow lies 40 points below";
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A storage sharing another's layout is drawn on one thread while the other is asked for its
// geometry on another, and each may be the last to let the layout go.
TEST_F(TextStorageTest, StoragesSharingALayoutAreUsedOnTwoThreads)
{
    for (int round = 0; round < 10; ++round) {
        // A different font size each round, so each round shapes a new layout.
        auto source = std::make_shared<TextStorage>(AttributedString(kParagraph, withFont(12 + round)), container(150));
        source->ensureLayout();
        // One point taller than the measured height, so the layout holds and shown shares it
        // without shaping.
        auto shown = std::make_shared<const TextStorage>(*source, container(150, source->usedRect().height + 1));
        ASSERT_EQ(shown->layoutCountForTesting(), 0u);
        // shown is moved into the thread, so its only reference lives there and is dropped on that
        // thread.
        std::thread drawer([shown = std::move(shown)] {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 200);
            cairo_t* cr = cairo_create(surface);
            shown->draw(cr, { 0, 0 });
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        });
        CGRect used;
        // Repeated geometry queries on the shared layout while the other thread draws from it.
        for (int i = 0; i < 50; ++i)
            used = source->boundingRect({ 0, 5 });
        // On odd rounds source is released before join, so either thread may hold the last
        // reference to the layout; on even rounds the drawer's storage goes first.
        if (round % 2)
            source.reset();
        drawer.join();
        EXPECT_GT(used.width, 0);
    }
}

// Layout on two threads at once (each with its own Pango context), drawing on a third.
TEST_F(TextStorageTest, LaysOutOnAnyThreadAndDrawsOnAnother)
{
    // Each thread appends only to its own vector, and the main thread reads them only after both
    // joins.
    std::vector<std::shared_ptr<TextStorage>> made[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t) {
        workers[t] = std::thread([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Font sizes 10 + i + t, so the two threads overlap in sizes and also shape the
                // same text at the same time.
                auto storage = std::make_shared<TextStorage>(AttributedString(kParagraph, withFont(10 + i + t)), container(150));
                // The first geometry question shapes the text on the worker thread.
                storage->usedRect();
                made[t].push_back(storage);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 400);
    cairo_t* cr = cairo_create(surface);
    for (auto& list : made) {
        for (auto& storage : list) {
            storage->draw(cr, { 0, 0 });
            // Drawing on the main thread uses the layout made on the worker and never shapes
            // again.
            EXPECT_EQ(storage->layoutCountForTesting(), 1u);
        }
    }
    // made[0][3] is thread 0's fourth storage, font size 10 + 3 + 0 = 13, compared with the same
    // text laid out here on the main thread.
    EXPECT_EQ(made[0][3]->usedRect(), TextStorage(AttributedString(kParagraph, withFont(13)), container(150)).usedRect())
        << "the same text measures the same on every thread";
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace zephra
