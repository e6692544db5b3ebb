// The native text view: the run under a point, copying, and the accessibility label.

#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRTextShadowView.h"
#include "Libraries/Text/ZPRTextView.h"
#include "Libraries/Text/ZPRVirtualTextShadowView.h"
#include "platform/text/testing/PinnedFonts.h"
#include "platform/ui/Pasteboard.h"

#include "platform/ui/SelfDrawingContents.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace zephra {
namespace {

// The fixture flattens a shadow text tree into text storage and hands it to a text view. The tree
// is the text itself under tag 3 holding "Hello ", plus a nested virtual run under tag 5 holding
// "world". The storage fits 300 by 100 points, and the view's frame is 304 by 104. The tests then
// check four things against that laid-out storage: which tag a point hits, copying and the
// accessibility label, the size of the layer contents, and the shading of a highlighted run. The
// shading check draws the layer contents into a cairo image surface and reads pixel alpha back.
class ZPRTextViewTest : public testing::Test {
protected:
    // Runs once before any fixture is built, so every layout in the suite measures glyphs with the
    // same fonts.
    static void SetUpTestSuite() { usePinnedFontsForTesting(); }

    // "Hello " from the text (tag 3) and "world" from a nested run (tag 5), laid out in 300 points
    // and drawn at content origin (2, 4).
    void SetUp() override
    {
        m_shadowView = std::make_shared<ZPRTextShadowView>();
        m_shadowView->setZephraTag(3);
        ZPRTextAttributes attributes;
        attributes.fontSize = 20;
        m_shadowView->setTextAttributes(attributes);
        auto hello = std::make_shared<ZPRRawTextShadowView>();
        hello->setText("Hello ");
        m_shadowView->insertZephraSubview(hello, 0);
        auto run = std::make_shared<ZPRVirtualTextShadowView>();
        run->setZephraTag(5);
        auto world = std::make_shared<ZPRRawTextShadowView>();
        world->setText("world");
        run->insertZephraSubview(world, 0);
        m_shadowView->insertZephraSubview(run, 1);

        // Layout happens here, so any later change to the shadow tree needs a fresh storage, as
        // the highlight test makes.
        m_storage = m_shadowView->textStorageThatFitsSize({ 300, 100 }, true);
        m_view = std::make_shared<ZPRTextView>();
        setZephraTag(*m_view, 3);
        m_view->setFrame({ 0, 0, 304, 104 });
        // The content rectangle sits 2 points right and 4 down inside the 304 by 104 frame; every
        // test point adds that same offset to storage coordinates.
        m_view->setTextStorage(m_storage, { 2, 4, 300, 100 }, {});
    }

    // The middle of the glyphs of the UTF-16 range, in the view's coordinates.
    CGPoint centreOf(TextRange range) const
    {
        CGRect rect = m_storage->boundingRect(range);
        // For example, a bounding rect of x 10, y 0, width 12, height 24 gives the view point (2 +
        // 10 + 6, 4 + 0 + 12) = (18, 16).
        return { 2 + rect.x + rect.width / 2, 4 + rect.y + rect.height / 2 };
    }

    std::shared_ptr<ZPRTextShadowView> m_shadowView;
    std::shared_ptr<TextStorage> m_storage;
    std::shared_ptr<ZPRTextView> m_view;
};

TEST_F(ZPRTextViewTest, TagUnderAPoint)
{
    // The first line fragment's used rect spans the laid-out text, so a point 40 points past its
    // width lies beyond the last glyph.
    const CGRect line = m_storage->lineFragments().front().usedRect;
    struct Case {
        const char* name;
        CGPoint point;
        int64_t tag;
    };
    // Points off every glyph fall back to the text's own tag 3. "Hello " is 6 UTF-16 units long,
    // so index 1 is the "e" of the outer run and index 8 is the "r" inside the tag-5 run.
    const Case cases[] = {
        { "before the first character", { 0, 4 + line.height / 2 }, 3 },
        { "after the last character", { 2 + line.width + 40, 4 + line.height / 2 }, 3 },
        { "inside the outer run", centreOf({ 1, 1 }), 3 },
        { "inside the nested run", centreOf({ 8, 1 }), 5 },
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case's name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_view->zephraTagAtPoint(c.point), c.tag);
        // Through the component protocol's hit test too.
        EXPECT_EQ(zephraTagAtPoint(*m_view, c.point), c.tag);
    }
}

TEST_F(ZPRTextViewTest, CopiesTheWholeTextAndLabelsItself)
{
    // A text view is not selectable by default, and only a selectable one can become first
    // responder.
    EXPECT_FALSE(m_view->canBecomeFirstResponder());
    m_view->setSelectable(true);
    EXPECT_TRUE(m_view->canBecomeFirstResponder());
    // Comparing change counts shows that copy() wrote to the pasteboard exactly once.
    unsigned before = Pasteboard::general().changeCount();
    m_view->copy();
    EXPECT_EQ(Pasteboard::general().changeCount(), before + 1);
    EXPECT_EQ(Pasteboard::general().string(), "Hello world");
    // Until a label is set, the label is the flattened text of all runs.
    EXPECT_EQ(m_view->accessibilityLabel(), "Hello world");
    m_view->setAccessibilityLabel("Greeting");
    EXPECT_EQ(m_view->accessibilityLabel(), "Greeting");
}

TEST_F(ZPRTextViewTest, DisplayPutsTheTextInTheLayer)
{
    m_view->displayLayer(m_view->layer());
    ASSERT_TRUE(m_view->layer().contents());
    // The contents match the view's full frame, not the 300 by 100 content rectangle.
    EXPECT_EQ(m_view->layer().contents()->size(), (CGSize { 304, 104 }));
}

TEST_F(ZPRTextViewTest, PressedRunsAreShadedAroundTheirGlyphs)
{
    // The nested run (tag 5) pressed: its glyph rectangle, grown by 2 points, is shaded at a
    // quarter black; the rest of the text is not.
    auto pressed = std::make_shared<ZPRVirtualTextShadowView>();
    ZPRTextAttributes attributes;
    attributes.isHighlighted = true;
    pressed->setTextAttributes(attributes);
    auto words = std::make_shared<ZPRRawTextShadowView>();
    words->setText("pressed");
    pressed->insertZephraSubview(words, 0);
    // Index 2 puts the pressed run after "Hello " and the tag-5 run, so its text starts at UTF-16
    // offset 11.
    m_shadowView->insertZephraSubview(pressed, 2);
    // The storage made in SetUp does not contain the new run, so the tree is flattened again and
    // handed back to the view.
    m_storage = m_shadowView->textStorageThatFitsSize({ 300, 100 }, true);
    m_view->setTextStorage(m_storage, { 2, 4, 300, 100 }, {});
    m_view->displayLayer(m_view->layer());
    auto contents = std::dynamic_pointer_cast<const SelfDrawingContents>(m_view->layer().contents());
    ASSERT_TRUE(contents);

    // The surface has the view's size, so a pixel coordinate equals a view point at scale one.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 304, 104);
    cairo_t* cr = cairo_create(surface);
    contents->draw(cr, { 0, 0, 304, 104 });
    cairo_destroy(cr);
    // Finishes cairo's pending drawing before the pixel data is read directly.
    cairo_surface_flush(surface);
    auto alphaAt = [surface](CGPoint p) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // ARGB32 pixels are native-endian 32-bit words, so alpha is the top byte on any byte
        // order. Rows are stride bytes apart, which can exceed four times the width.
        uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + static_cast<int>(p.y) * cairo_image_surface_get_stride(surface) + static_cast<int>(p.x) * 4);
        return static_cast<int>(pixel >> 24);
    };
    // This is 11, the UTF-16 offset where "pressed" begins; byte count equals UTF-16 count because
    // the text is ASCII.
    const size_t start = std::string("Hello world").size();
    CGRect run = m_storage->boundingRect({ start, 7 });
    // "Hello", the five units at the start, is plain text to compare against.
    CGRect plain = m_storage->boundingRect({ 0, 5 });
    // One point outside the glyphs' rectangle, within the grown shade: above the middle of each run.
    CGPoint inShade { 2 + run.x + run.width / 2, 4 + run.y - 1 };
    CGPoint beside { 2 + plain.x + plain.width / 2, 4 + plain.y - 1 };
    // A quarter black is about 255 / 4 ≈ 64 alpha; the tolerance of 3 absorbs rounding in
    // blending.
    EXPECT_NEAR(alphaAt(inShade), 64, 3);
    EXPECT_EQ(alphaAt(beside), 0);
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace zephra
