#include "platform/text/TextContents.h"

#include "platform/graphics/ViewPainter.h"
#include "platform/text/testing/PinnedFonts.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// A view whose layer holds text contents is painted by the painter with the text at the content
// frame's origin, and with the view's opacity.
TEST(TextContents, PainterDrawsTextInItsContentFrameWithTheViewsOpacity)
{
    usePinnedFontsForTesting();
    StringAttributes red;
    red.font = Font::systemFont(24);
    red.foregroundColor = ZPRColor(ZPRRGBA { 1, 0, 0, 1 });
    auto storage = std::make_shared<TextStorage>(AttributedString("Hello", red), TextContainer {});
    const CGRect used = storage->usedRect();
    const CGRect contentFrame { 5, 7, used.width, used.height };

    for (double opacity : { 1.0, 0.5 }) {
        SCOPED_TRACE(opacity);
        auto root = View::make({ 0, 0, 120, 60 });
        auto text = View::make({ 10, 10, 100, 40 });
        text->layer().setContents(std::make_shared<TextContents>(storage, contentFrame, CGSize { 100, 40 }));
        text->setAlpha(opacity);
        root->addSubview(text);
        ViewPainter painter({ 120, 60 }, 2);
        painter.paintAll(*root);

        // Every drawn pixel lies inside the text's used rectangle, in window pixels.
        const double left = (10 + contentFrame.x) * 2, top = (10 + contentFrame.y) * 2;
        int inside = 0, outside = 0;
        uint32_t strongest = 0;
        for (int y = 0; y < painter.pixelHeight(); ++y) {
            for (int x = 0; x < painter.pixelWidth(); ++x) {
                uint32_t p = painter.pixelAt(x, y);
                if (!p)
                    continue;
                bool within = x >= left - 1 && x <= left + used.width * 2 + 1 && y >= top - 1 && y <= top + used.height * 2 + 1;
                (within ? inside : outside)++;
                strongest = std::max(strongest, p >> 24);
                EXPECT_EQ(p & 0xffff, 0u) << "red only";
            }
        }
        EXPECT_GT(inside, 200);
        EXPECT_EQ(outside, 0);
        EXPECT_NEAR(strongest, 255 * opacity, 2);
    }
}

} // namespace
} // namespace zephra
