// The text components' props as component data applies them: style props land in the run's
// attributes (absurd sizes clamped with a log line), layout props on the text, and the text's raw
// strings on raw texts.

#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRTextShadowView.h"
#include "Libraries/Text/ZPRTextViewManagers.h"
#include "Libraries/Text/ZPRVirtualTextShadowView.h"
#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Views/ZPRComponentData.h"
#include "Zephra/Views/ZPRDynamicObject.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// props calls ZPRObjectOf on a brace list, and the result is each case's dynamic prop object.
constexpr auto props = &ZPRObjectOf;

TEST(ZPRTextProps, StylePropsLandInTheRunsAttributes)
{
    // One component data for the virtual text manager serves every case. Each case makes a fresh
    // shadow view, so no attributes carry over between cases.
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRVirtualTextViewManager>(), {});
    struct Case {
        const char* name;
        dynamic props;
        std::function<void(const ZPRTextAttributes&)> check;
        // This is a text the expected warning must contain. Null means the case must log no
        // warning at all.
        const char* warning = nullptr;
    };
    const Case cases[] = {
        { "colour and size", props({ { "color", 0xffff0000 }, { "fontSize", 18 } }),
            [](const ZPRTextAttributes& a) {
                ASSERT_TRUE(a.foregroundColor);
                EXPECT_EQ(a.foregroundColor->resolvedColor({}), (ZPRRGBA { 1, 0, 0, 1 }));
                EXPECT_EQ(a.fontSize, 18);
            } },
        { "negative font size", props({ { "fontSize", -4 } }), [](const ZPRTextAttributes& a) { EXPECT_EQ(a.fontSize, 0); }, "fontSize" },
        { "absurd line height", props({ { "lineHeight", 1e9 } }),
            [](const ZPRTextAttributes& a) { EXPECT_EQ(a.lineHeight, kZPRMaximumTextSize); }, "lineHeight" },
        { "enumerations", props({ { "textTransform", "capitalize" }, { "textAlign", "right" }, { "textDecorationLine", "underline line-through" }, { "dynamicTypeRamp", "title2" } }),
            [](const ZPRTextAttributes& a) {
                EXPECT_EQ(a.textTransform, ZPRTextTransform::Capitalize);
                EXPECT_EQ(a.alignment, ZPRTextAlignment::Right);
                EXPECT_EQ(a.textDecorationLine, ZPRTextDecorationLineType::UnderlineStrikethrough);
                EXPECT_EQ(a.dynamicTypeRamp, ZPRDynamicTypeRamp::Title2);
            } },
        { "variants keep the texts", props({ { "fontVariant", dynamic::array("small-caps", 3, "tabular-nums") } }),
            [](const ZPRTextAttributes& a) { EXPECT_EQ(a.fontVariant, (std::vector<std::string> { "small-caps", "tabular-nums" })); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is captured per case, so the warning count covers only this case's setProps.
        ZPRCapturedLog log;
        // The cast fails, and the case stops, if the manager makes something other than a virtual
        // text shadow view.
        auto view = std::dynamic_pointer_cast<ZPRVirtualTextShadowView>(componentData.createShadowViewWithTag(4));
        ASSERT_TRUE(view);
        componentData.setProps(c.props, std::static_pointer_cast<ZPRShadowView>(view));
        c.check(view->textAttributes());
        // A case with a warning needs a warning naming its prop, which here is always the clamped
        // one. Other cases need zero warnings.
        if (c.warning)
            EXPECT_TRUE(log.contains(ZPRLogLevelWarning, c.warning));
        else
            EXPECT_EQ(log.count(ZPRLogLevelWarning), 0u);
    }
}

TEST(ZPRTextProps, LayoutPropsAndRawTexts)
{
    // Text shadow views are used only on the shadow queue, so the whole test runs there
    // synchronously.
    ZPRRunOnShadowQueueSync([] {
        ZPRComponentData texts(ZPRViewManagerClassOf<ZPRTextViewManager>(), {});
        auto text = std::dynamic_pointer_cast<ZPRTextShadowView>(texts.createShadowViewWithTag(6));
        ASSERT_TRUE(text);
        ZPRCapturedLog log;
        // numberOfLines -2 becomes 0 and minimumFontScale 3 becomes 1, and both are logged. The
        // other two props are taken as given.
        texts.setProps(props({ { "numberOfLines", -2 }, { "ellipsizeMode", "middle" }, { "minimumFontScale", 3 }, { "adjustsFontSizeToFit", true } }),
            std::static_pointer_cast<ZPRShadowView>(text));
        EXPECT_EQ(text->maximumNumberOfLines(), 0);
        EXPECT_EQ(text->lineBreakMode(), 5);
        EXPECT_EQ(text->minimumFontScale(), 1);
        EXPECT_TRUE(text->adjustsFontSizeToFit());
        EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "numberOfLines"));
        EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "minimumFontScale"));

        ZPRComponentData raws(ZPRViewManagerClassOf<ZPRRawTextViewManager>(), {});
        auto raw = std::dynamic_pointer_cast<ZPRRawTextShadowView>(raws.createShadowViewWithTag(8));
        ASSERT_TRUE(raw);
        // The raw text must keep a non-ASCII string exactly as given.
        raws.setProps(props({ { "text", "héllo" } }), std::static_pointer_cast<ZPRShadowView>(raw));
        EXPECT_EQ(raw->text(), "héllo");
    });
}

} // namespace
} // namespace zephra
