// Text shadow views in a small shadow tree with the pinned fonts: flattening, measuring, line
// limits, shrinking, line heights, inline views, dirtiness, the storage cache and the clamps.

#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRTextShadowView.h"
#include "Libraries/Text/ZPRVirtualTextShadowView.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Views/ZPRShadowViewTestSupport.h"
#include "platform/text/testing/PinnedFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zephra {
namespace {

// This paragraph wraps to at least three lines at 150 points with the pinned fonts, and the first
// test checks that.
constexpr const char* kParagraph = "The quick brown fox jumps over the lazy dog and keeps running far into the night";

std::shared_ptr<ZPRRawTextShadowView> rawText(const std::string& text)
{
    auto raw = std::make_shared<ZPRRawTextShadowView>();
    raw->setText(text);
    return raw;
}

ZPRTextAttributes sized(double fontSize)
{
    ZPRTextAttributes attributes;
    attributes.fontSize = fontSize;
    return attributes;
}

// The pinned fonts are set once for the whole suite so widths and line counts stay the same from
// test to test.
class ZPRTextShadowViewTest : public testing_support::ShadowTreeTest {
protected:
    static void SetUpTestSuite() { usePinnedFontsForTesting(); }

    // A text of the given width (NaN: as wide as its content) under a root of 390 x 844.
    std::shared_ptr<ZPRTextShadowView> makeText(const std::string& text, double width, ZPRTextAttributes attributes = sized(16))
    {
        // Each call replaces m_root with a new root, so views from an earlier call leave the tree.
        m_root = makeRoot({ 390, 844 });
        auto view = std::make_shared<ZPRTextShadowView>();
        view->setZephraTag(3);
        view->setTextAttributes(std::move(attributes));
        view->insertZephraSubview(rawText(text), 0);
        if (!std::isnan(width))
            view->setWidth(YGValue::point(static_cast<float>(width)));
        // Aligning to flex-start keeps the root from stretching the text, so a NaN width really
        // gives the content's width.
        view->setAlignSelf(YGAlign::FlexStart);
        m_root->insertZephraSubview(view, 0);
        return view;
    }

    void layout()
    {
        // The set of affected views is not checked here. The pass lays out the whole root.
        ZPRWeakShadowViewSet affected;
        m_root->layoutWithAffectedShadowViews(affected);
    }

    std::shared_ptr<ZPRRootShadowView> m_root;
};

TEST_F(ZPRTextShadowViewTest, FrameHeightIsTheMeasuredHeightOfTheWrappedText)
{
    auto text = makeText(kParagraph, 150);
    layout();
    CGSize measured = text->measure({ 150, ZPRNoLimit });
    std::shared_ptr<TextStorage> storage = text->textStorageThatFitsSize({ 150, ZPRNoLimit }, false);
    EXPECT_GE(storage->lineFragments().size(), 3u);
    // The frame matches the measurement within 0.01 because the flexbox engine stores
    // single-precision floats.
    EXPECT_NEAR(text->layoutMetrics().frame.height, measured.height, 0.01);
    // An exact comparison with std::ceil holds only while the point scale factor is 1. The 0.001
    // is the slack measure adds.
    EXPECT_EQ(measured.height, std::ceil(storage->usedRect().height) + 0.001);
    EXPECT_EQ(text->layoutMetrics().frame.width, 150);
}

TEST_F(ZPRTextShadowViewTest, RepeatedMeasurementsReuseOneStorageAndTheCacheIsBounded)
{
    auto text = makeText(kParagraph, NAN);
    text->measure({ 200, ZPRNoLimit });
    text->measure({ 200, ZPRNoLimit });
    text->lastBaselineForSize({ 200, ZPRNoLimit });
    // Two measurements and a baseline at one size share one built storage.
    EXPECT_EQ(text->textStoragesMadeForTesting(), 1u);
    for (int width = 100; width < 110; ++width)
        text->measure({ static_cast<double>(width), ZPRNoLimit });
    // Ten new widths pass through a cache of four, leaving widths 106 to 109.
    EXPECT_EQ(text->cachedTextStorageCountForTesting(), ZPRTextShadowView::kMaximumCachedTextStorages);
    // The most recently used sizes stay: 109 is still cached, 100 was dropped.
    size_t made = text->textStoragesMadeForTesting();
    text->measure({ 109, ZPRNoLimit });
    EXPECT_EQ(text->textStoragesMadeForTesting(), made);
    // Width 100 was evicted, and no cached layout holds for it, so one more storage is built.
    text->measure({ 100, ZPRNoLimit });
    EXPECT_EQ(text->textStoragesMadeForTesting(), made + 1);
}

// The pass measures the text with no height limit and then lays it out in its frame: one shaping.
// A text that only moves (its neighbour above grew) is not shaped again.
TEST_F(ZPRTextShadowViewTest, LayoutInTheMeasuredFrameSharesTheMeasuredLayout)
{
    auto text = makeText(kParagraph, 150);
    auto above = std::make_shared<ZPRTextShadowView>();
    above->setZephraTag(4);
    // The neighbour is inserted at index 0, so it sits above the paragraph text.
    auto aboveRaw = rawText("One line");
    above->insertZephraSubview(aboveRaw, 0);
    m_root->insertZephraSubview(above, 0);
    layout();
    const CGRect frame = text->layoutMetrics().frame;
    EXPECT_EQ(text->textStoragesMadeForTesting(), 1u);
    std::shared_ptr<TextStorage> shown = text->textStorageThatFitsSize({ frame.width, frame.height }, false);
    EXPECT_EQ(shown->container().size, (CGSize { frame.width, frame.height }));
    // A layout count of zero shows the storage took the measured storage's lines instead of
    // shaping the text again.
    EXPECT_EQ(shown->layoutCountForTesting(), 0u) << "the frame's storage shares the measured layout";
    // The shared lines must equal those of a storage shaped from scratch for the same container.
    EXPECT_EQ(shown->lineFragments(), TextStorage(shown->attributedString(), shown->container()).lineFragments());

    aboveRaw->setText(kParagraph);
    layout();
    EXPECT_GT(text->layoutMetrics().frame.y, frame.y);
    EXPECT_EQ(text->textStoragesMadeForTesting(), 1u);
    // The neighbour's string changed, so it is built again. The paragraph only moves, and keeps
    // its single storage.
    EXPECT_EQ(above->textStoragesMadeForTesting(), 2u);
}

// Handing the text to its view keeps the cached layout: a pass that then only moves the text does
// not shape it again.
TEST_F(ZPRTextShadowViewTest, MountingKeepsTheLayoutForLaterPasses)
{
    auto text = makeText(kParagraph, 150);
    auto above = std::make_shared<ZPRTextShadowView>();
    auto aboveRaw = rawText("One line");
    above->insertZephraSubview(aboveRaw, 0);
    m_root->insertZephraSubview(above, 0);
    auto manager = std::make_shared<ZPRUIManager>();
    // Mounting queues UI blocks, so both passes and mounts run synchronously on the shadow queue.
    ZPRShadowQueue()->sync([&] {
        layout();
        text->uiManagerWillPerformMounting(*manager);
        // After a handover the flag is cleared until the text changes or moves.
        EXPECT_FALSE(text->needsUpdateViewForTesting());
        aboveRaw->setText(kParagraph);
        layout();
        text->uiManagerWillPerformMounting(*manager);
    });
    // The second mount reads the moved text from the cache, so the build count stays at one.
    EXPECT_EQ(text->textStoragesMadeForTesting(), 1u);
    EXPECT_GT(text->layoutMetrics().frame.y, 20) << "the text moved down";
}

TEST_F(ZPRTextShadowViewTest, NumberOfLinesAndEllipsizeModeShapeTheContainer)
{
    struct Case {
        const char* name;
        int64_t numberOfLines;
        int64_t ellipsizeMode;
        LineBreakMode mode;
        size_t maximumLines;
        bool truncatedTail;
    };
    // A negative count behaves like no limit, because the setter clamps it to 0 before the
    // container is made.
    const Case cases[] = {
        { "no limit clips", 0, 4, LineBreakMode::Clipping, 0, false },
        { "two lines with a tail ellipsis", 2, 4, LineBreakMode::TruncatingTail, 2, true },
        { "negative count means no limit", -3, 4, LineBreakMode::Clipping, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = makeText(kParagraph, 120);
        text->setMaximumNumberOfLines(c.numberOfLines);
        text->setLineBreakMode(c.ellipsizeMode);
        std::shared_ptr<TextStorage> storage = text->textStorageThatFitsSize({ 120, ZPRNoLimit }, false);
        EXPECT_EQ(storage->container().lineBreakMode, c.mode);
        EXPECT_EQ(storage->container().maximumNumberOfLines, c.maximumLines);
        const auto& lines = storage->lineFragments();
        // The tail case must stop at exactly two lines, with a truncated range on the last line
        // that runs to the end of the string.
        if (c.truncatedTail) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_FALSE(lines.back().truncatedRange.empty());
            EXPECT_EQ(lines.back().truncatedRange.end(), storage->attributedString().length());
        } else {
            EXPECT_GT(lines.size(), 2u);
        }
    }
}

TEST_F(ZPRTextShadowViewTest, ShrinkingNeverGoesBelowFourPoints)
{
    // A 20-point font with scale 0.1 asks for a 2-point floor, and the four-point minimum
    // overrides it. The 20 by 10 box is too small, so the text shrinks to that floor.
    auto text = makeText(kParagraph, 20, sized(20));
    text->setAdjustsFontSizeToFit(true);
    text->setMinimumFontScale(0.1);
    std::shared_ptr<TextStorage> storage = text->textStorageThatFitsSize({ 20, 10 }, false);
    for (const AttributedString::Run& run : storage->attributedString().runs()) {
        ASSERT_TRUE(run.attributes.font);
        EXPECT_EQ(run.attributes.font->pointSize(), 4);
    }

    // A roomy box keeps the text's own size: shrinking never grows past it.
    std::shared_ptr<TextStorage> roomy = text->textStorageThatFitsSize({ 2000, 500 }, false);
    EXPECT_EQ(roomy->attributedString().runs().front().attributes.font->pointSize(), 20);
}

TEST_F(ZPRTextShadowViewTest, MinimumFontScaleIsClampedToZeroThroughOne)
{
    auto text = std::make_shared<ZPRTextShadowView>();
    // Each pair is a given value and its clamped result. NaN clamps to 0.
    const std::pair<double, double> cases[] = { { 2, 1 }, { -1, 0 }, { 0.5, 0.5 }, { NAN, 0 } };
    for (auto [given, expected] : cases) {
        // Resetting to 0.25 first means no given value ever equals the current one, so the early
        // return cannot hide the clamp.
        text->setMinimumFontScale(0.25);
        text->setMinimumFontScale(given);
        EXPECT_EQ(text->minimumFontScale(), expected) << given;
    }
}

TEST_F(ZPRTextShadowViewTest, LineHeightCentresTheGlyphsWithABaselineOffset)
{
    ZPRTextAttributes attributes = sized(12);
    attributes.lineHeight = 30;
    auto text = makeText("Centred", NAN, attributes);
    std::shared_ptr<TextStorage> storage = text->textStorageThatFitsSize({ 300, ZPRNoLimit }, false);
    const StringAttributes& run = storage->attributedString().runs().front().attributes;
    ASSERT_TRUE(run.font && run.baselineOffset);
    // A line height of 30 centres the 12-point glyphs with an offset of half the line height minus
    // half the font's line height.
    EXPECT_DOUBLE_EQ(*run.baselineOffset, 15 - run.font->metrics().lineHeight / 2);
    EXPECT_NEAR(storage->usedRect().height, 30, 0.5);

    // A line height below the font's adds nothing.
    attributes.lineHeight = 5;
    // A line height of 5 is below the font's, so postprocessAttributedText returns before adding
    // an offset.
    auto tight = makeText("Tight", NAN, attributes);
    EXPECT_FALSE(tight->textStorageThatFitsSize({ 300, ZPRNoLimit }, false)->attributedString().runs().front().attributes.baselineOffset);
}

TEST_F(ZPRTextShadowViewTest, InlineViewsArePlacedAndHiddenWhenTruncated)
{
    // The order is "Hi ", the shown view, the long paragraph, then the hidden view. With one line,
    // the paragraph pushes the hidden view's placeholder past the truncation.
    auto text = makeText("Hi ", 200);
    auto shown = std::make_shared<ZPRShadowView>();
    shown->setZephraTag(5);
    shown->setWidth(YGValue::point(10));
    shown->setHeight(YGValue::point(12));
    text->insertZephraSubview(shown, 1);
    text->insertZephraSubview(rawText(kParagraph), 2);
    auto hidden = std::make_shared<ZPRShadowView>();
    hidden->setZephraTag(7);
    hidden->setWidth(YGValue::point(10));
    hidden->setHeight(YGValue::point(12));
    text->insertZephraSubview(hidden, 3);
    text->setMaximumNumberOfLines(1);
    layout();

    EXPECT_EQ(shown->layoutMetrics().displayType, ZPRDisplayType::Flex);
    EXPECT_EQ(shown->layoutMetrics().frame.width, 10);
    EXPECT_EQ(shown->layoutMetrics().frame.height, 12);
    EXPECT_GT(shown->layoutMetrics().frame.x, 0);
    // The shown view follows "Hi ", so it starts to the right of zero and within the first few
    // characters.
    EXPECT_LT(shown->layoutMetrics().frame.x, 40);
    EXPECT_EQ(hidden->layoutMetrics().displayType, ZPRDisplayType::None);
}

TEST_F(ZPRTextShadowViewTest, InlineViewThatChangesSizeDirtiesItsText)
{
    // The inline view straight in the text, inside a nested run, and added to a run after a pass.
    for (const char* placement : { "text", "run", "added later" }) {
        SCOPED_TRACE(placement);
        auto text = makeText("Hi ", 200);
        auto run = std::make_shared<ZPRVirtualTextShadowView>();
        run->insertZephraSubview(rawText("there "), 0);
        text->insertZephraSubview(run, 1);
        auto inlineView = std::make_shared<ZPRShadowView>();
        inlineView->setZephraTag(5);
        inlineView->setWidth(YGValue::point(10));
        inlineView->setHeight(YGValue::point(12));
        if (placement == std::string("text"))
            text->insertZephraSubview(inlineView, 2);
        else if (placement == std::string("run"))
            run->insertZephraSubview(inlineView, 1);
        layout();
        if (placement == std::string("added later")) {
            run->insertZephraSubview(inlineView, 1);
            layout();
        }
        // After a pass the text is clean, so the next check sees only the inline view's own
        // change.
        ASSERT_FALSE(text->flexNode().isDirty());
        text->dirtyLayoutIfInlineViewsChanged();
        EXPECT_FALSE(text->flexNode().isDirty()) << "an unchanged inline view leaves its text alone";
        inlineView->setWidth(YGValue::point(30));
        text->dirtyLayoutIfInlineViewsChanged();
        EXPECT_TRUE(text->flexNode().isDirty());
        layout();
        // The pass after dirtying must lay the inline view out at its new width.
        EXPECT_EQ(inlineView->layoutMetrics().frame.width, 30);
    }
}

// Counts how often the dirtiness of its text tree reaches the text.
class CountingTextShadowView : public ZPRTextShadowView {
public:
    // Counts each call before passing it on, so the test sees how often changes in the tree reach
    // the text.
    void dirtyLayout() override
    {
        ++dirtyCount;
        ZPRTextShadowView::dirtyLayout();
    }
    int dirtyCount = 0;
};

TEST_F(ZPRTextShadowViewTest, ChangingARawTextDirtiesTheTextOncePerFlattening)
{
    auto text = std::make_shared<CountingTextShadowView>();
    auto run = std::make_shared<ZPRVirtualTextShadowView>();
    auto raw = rawText("one");
    run->insertZephraSubview(raw, 0);
    text->insertZephraSubview(run, 0);
    // Flattening once cleans the runs, so the next change has to travel up the tree.
    text->attributedTextWithBaseTextAttributes(nullptr);

    text->dirtyCount = 0;
    raw->setText("two");
    raw->setText("three");
    // The second change finds the run already dirty and stops there.
    EXPECT_EQ(text->dirtyCount, 1) << "an already dirty run must not pass the change up again";
    raw->setText("three");
    EXPECT_EQ(text->dirtyCount, 1) << "an unchanged string dirties nothing";

    EXPECT_EQ(text->attributedTextWithBaseTextAttributes(nullptr).string(), "three");
    raw->setText("four");
    // After a new flattening, a change dirties the text again.
    EXPECT_EQ(text->dirtyCount, 2);
    EXPECT_EQ(text->attributedTextWithBaseTextAttributes(nullptr).string(), "four");
}

TEST_F(ZPRTextShadowViewTest, OuterBackgroundAndOpacityStayOutOfTheStringButNestedOnesDoNot)
{
    auto text = std::make_shared<ZPRTextShadowView>();
    ZPRTextAttributes outer;
    outer.backgroundColor = ZPRColor(ZPRRGBA { 1, 1, 0, 1 });
    outer.opacity = 0.5;
    text->setTextAttributes(outer);
    // didSetProps clears the text's own background and opacity, so they never enter the string.
    text->didSetProps({ "backgroundColor", "opacity" });
    text->insertZephraSubview(rawText("outer "), 0);
    auto run = std::make_shared<ZPRVirtualTextShadowView>();
    ZPRTextAttributes inner;
    inner.backgroundColor = ZPRColor(ZPRRGBA { 0, 0, 1, 1 });
    inner.opacity = 0.5;
    run->setTextAttributes(inner);
    run->insertZephraSubview(rawText("inner"), 0);
    text->insertZephraSubview(run, 1);

    const AttributedString& string = text->attributedTextWithBaseTextAttributes(nullptr);
    const StringAttributes& outerRun = string.attributesAt(0);
    EXPECT_FALSE(outerRun.backgroundColor);
    EXPECT_FALSE(outerRun.foregroundColor);
    const StringAttributes& innerRun = string.attributesAt(string.length() - 1);
    ASSERT_TRUE(innerRun.backgroundColor && innerRun.foregroundColor);
    // The nested run keeps its background, with its opacity folded into the colour's alpha.
    EXPECT_EQ(innerRun.backgroundColor->resolvedColor({}), (ZPRRGBA { 0, 0, 1, 0.5 }));
    EXPECT_EQ(innerRun.foregroundColor->resolvedColor({}).alpha, 0.5);
}

TEST_F(ZPRTextShadowViewTest, LinesReportedToTheScriptKeepWholeCharacters)
{
    // Emoji take two UTF-16 units each: a line's text must never end or start inside one.
    const std::string paragraph = "Café 😀😀 déjà vu 👍🏽 naïve résumé 😀 fin";
    auto text = makeText(paragraph, 60);
    dynamic event;
    text->setOnTextLayout([&event](const dynamic& body) { event = body; });
    layout();
    ASSERT_TRUE(event.isObject());
    const dynamic& lines = event.at("lines");
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        joined += lines.at(i).at("text").getString();
        EXPECT_GT(lines.at(i).at("height").getDouble(), 0);
        // The reported descender is positive because sendTextLayoutEvent negates the font's
        // descender.
        EXPECT_GT(lines.at(i).at("descender").getDouble(), 0);
    }
    EXPECT_EQ(joined, paragraph);
}

} // namespace
} // namespace zephra
