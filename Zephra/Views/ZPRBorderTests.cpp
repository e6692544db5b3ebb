/*
 * Checks how border props become per-side insets, per-corner radii and colours, and how a ZPRView
 * turns them into what its layer shows: the layer's own border, a border image with stretchable
 * caps and ordered clip, fill and stroke steps, a shadow path or a clipping mask. Most tests are
 * tables of named cases looped under SCOPED_TRACE. Each case builds fresh values or a fresh view
 * and calls displayIfNeeded before reading the layer. A static initializer points the preferences
 * at an empty per-process folder before any test runs, so the left/right setting takes its
 * default. The later tests check which setter calls mark the layer for redraw, and that radius
 * setters give the same result in any order.
 */
#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Views/ZPRBorderValues.h"
#include "Zephra/Views/ZPRView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace zephra {
namespace {

// The left/right setting is read from the application's preferences: point them at an empty folder
// (removed at exit) so the default applies whatever the machine has stored.
std::filesystem::path preferencesFolder()
{
    // The process id makes the folder distinct for each test process, so test processes running
    // side by side do not share preferences.
    return std::filesystem::temp_directory_path() / ("zephra-border-tests-" + std::to_string(getpid()));
}
// A namespace-scope initializer runs during static initialization, before main and so before any
// test reads the preferences; the bool exists only to hold the result.
const bool kEmptyPreferences = [] {
    // The final 1 overwrites any value already in the environment.
    setenv("XDG_CONFIG_HOME", preferencesFolder().c_str(), 1);
    // The handler recomputes the same path, which holds because the process id does not change
    // during the run.
    std::atexit([] {
        std::error_code ignored;
        // The error_code overload reports failures instead of throwing while the process exits.
        std::filesystem::remove_all(preferencesFolder(), ignored);
    });
    return true;
}();

const ZPRColor kRed(ZPRRGBA { 1, 0, 0, 1 });
const ZPRColor kBlue(ZPRRGBA { 0, 0, 1, 1 });
// Zero alpha: used to check that a fully transparent border colour does not force a drawing.
const ZPRColor kClear(ZPRRGBA { 0, 0, 0, 0 });

// The first field says whether the layout is right to left; Swap reads left/right props as
// start/end, while Keep leaves them physical.
constexpr ZPRBorderDirection kLTR { false, ZPRLeftAndRightInRTL::Swap };
constexpr ZPRBorderDirection kRTL { true, ZPRLeftAndRightInRTL::Swap };
constexpr ZPRBorderDirection kLTRKeep { false, ZPRLeftAndRightInRTL::Keep };
constexpr ZPRBorderDirection kRTLKeep { true, ZPRLeftAndRightInRTL::Keep };

// Starts from the ZPRBorderValues defaults, where every width and radius is -1 (unset) and every
// colour is empty, then applies only the fields the lambda sets, so each case states just what
// differs.
ZPRBorderValues values(std::function<void(ZPRBorderValues&)> set)
{
    ZPRBorderValues v;
    set(v);
    return v;
}

TEST(BorderResolution, Insets)
{
    struct Case {
        const char* name;
        ZPRBorderValues values;
        ZPRBorderDirection direction;
        UIEdgeInsets expected; // top, left, bottom, right
    };
    // Insets are built top, left, bottom, right. Trace of 'keep: end fills the unset left in RTL':
    // in Keep and RTL, left falls back from leftWidth (-1) to endWidth 6. Right finds neither
    // rightWidth nor startWidth set, so it takes the general 1, as do top and bottom, giving {1,
    // 6, 1, 1}. A width of 0, as in 'side beats all', counts as set.
    const Case cases[] = {
        { "unset is zero", {}, kLTR, { 0, 0, 0, 0 } },
        { "negative width is zero", values([](auto& v) { v.width = -3; }), kLTR, { 0, 0, 0, 0 } },
        { "all sides", values([](auto& v) { v.width = 2; }), kLTR, { 2, 2, 2, 2 } },
        { "side beats all", values([](auto& v) { v.width = 1, v.topWidth = 3, v.rightWidth = 0; }), kLTR, { 3, 1, 1, 0 } },
        { "start is left in LTR", values([](auto& v) { v.startWidth = 4; }), kLTR, { 0, 4, 0, 0 } },
        { "start is right in RTL", values([](auto& v) { v.startWidth = 4; }), kRTL, { 0, 0, 0, 4 } },
        { "swap: start beats left", values([](auto& v) { v.leftWidth = 1, v.startWidth = 4; }), kLTR, { 0, 4, 0, 0 } },
        { "swap: left is start, so right in RTL", values([](auto& v) { v.leftWidth = 5; }), kRTL, { 0, 0, 0, 5 } },
        { "keep: left beats start", values([](auto& v) { v.leftWidth = 1, v.startWidth = 4; }), kLTRKeep, { 0, 1, 0, 0 } },
        { "keep: left stays left in RTL", values([](auto& v) { v.leftWidth = 5; }), kRTLKeep, { 0, 5, 0, 0 } },
        { "keep: end fills the unset left in RTL", values([](auto& v) { v.endWidth = 6, v.width = 1; }), kRTLKeep, { 1, 6, 1, 1 } },
    };
    for (const Case& test : cases) {
        // SCOPED_TRACE adds the case name to any failure reported inside this iteration.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ZPRResolveBorderInsets(test.values, test.direction), test.expected);
    }
}

TEST(BorderResolution, CornerRadii)
{
    struct Case {
        const char* name;
        ZPRBorderValues values;
        ZPRBorderDirection direction;
        CGSize size;
        ZPRCornerRadii expected; // top-left, top-right, bottom-left, bottom-right
    };
    // Radii are scaled per side, so size matters. In 'zero size' every factor is 0 / 16 = 0, so
    // all radii become 0. A side whose two radii are both 0, as the bottom in 'top start is top
    // right in RTL', gets 100 / 0 = infinity, which is capped at 1.
    const Case cases[] = {
        { "all corners", values([](auto& v) { v.radius = 8; }), kLTR, { 100, 100 }, { 8, 8, 8, 8 } },
        { "corner beats all", values([](auto& v) { v.radius = 8, v.bottomRightRadius = 0; }), kLTR, { 100, 100 }, { 8, 8, 8, 0 } },
        // 100 on a 50-point side: the top and left factors are both 0.5.
        { "too large corner is scaled", values([](auto& v) { v.topLeftRadius = 100; }), kLTR, { 50, 50 }, { 50, 0, 0, 0 } },
        // Top factor 60 / (40 + 40) = 0.75; the left and right factors are 1.
        { "neighbours share the side", values([](auto& v) { v.radius = 40, v.bottomLeftRadius = v.bottomRightRadius = 0; }),
            kLTR, { 60, 200 }, { 30, 30, 0, 0 } },
        { "zero size", values([](auto& v) { v.radius = 8; }), kLTR, { 0, 0 }, { 0, 0, 0, 0 } },
        { "top start is top right in RTL", values([](auto& v) { v.topStartRadius = 10; }), kRTL, { 100, 100 }, { 0, 10, 0, 0 } },
        { "swap: top left is a start corner", values([](auto& v) { v.topLeftRadius = 7; }), kRTL, { 100, 100 }, { 0, 7, 0, 0 } },
        { "keep: top left beats top start", values([](auto& v) { v.topLeftRadius = 3, v.topStartRadius = 10; }), kLTRKeep,
            { 100, 100 }, { 3, 0, 0, 0 } },
        { "keep: bottom end fills bottom left in RTL", values([](auto& v) { v.bottomEndRadius = 9; }), kRTLKeep, { 100, 100 },
            { 0, 0, 9, 0 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ZPRResolveCornerRadii(test.values, test.direction, test.size), test.expected);
    }
}

TEST(BorderResolution, Colors)
{
    // Expected colours are the constants resolved for a default appearance, the same appearance
    // the table loop passes to the resolver.
    const std::optional<ZPRRGBA> red = kRed.resolvedColor({}), blue = kBlue.resolvedColor({});
    struct Case {
        const char* name;
        ZPRBorderValues values;
        ZPRBorderDirection direction;
        ZPRBorderColors expected; // top, left, bottom, right
    };
    // Unlike widths and radii, in Keep mode a start or end colour beats the left or right colour,
    // as 'keep: start beats left' shows; with nothing else set, a left colour in RTL with Keep
    // stays on the left.
    const Case cases[] = {
        { "none", {}, kLTR, {} },
        { "all sides", values([](auto& v) { v.color = kBlue; }), kLTR, { blue, blue, blue, blue } },
        { "side beats all", values([](auto& v) { v.color = kBlue, v.topColor = kRed; }), kLTR, { red, blue, blue, blue } },
        { "start in RTL", values([](auto& v) { v.startColor = kRed; }), kRTL, { {}, {}, {}, red } },
        { "swap: left is start", values([](auto& v) { v.leftColor = kRed; }), kRTL, { {}, {}, {}, red } },
        { "keep: start beats left", values([](auto& v) { v.leftColor = kBlue, v.startColor = kRed; }), kLTRKeep,
            { {}, red, {}, {} } },
        { "keep: left stays left in RTL", values([](auto& v) { v.leftColor = kRed; }), kRTLKeep, { {}, red, {}, {} } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ZPRResolveBorderColors(test.values, test.direction, {}), test.expected);
    }

    // Dynamic colours resolve for the appearance.
    ZPRBorderValues dynamicValues;
    // Per the two checks below, the second colour is the one the dark appearance picks.
    dynamicValues.color = ZPRColor::dynamicColor(kRed, kBlue);
    EXPECT_EQ(ZPRResolveBorderColors(dynamicValues, kLTR, { .dark = true }).top, blue);
    EXPECT_EQ(ZPRResolveBorderColors(dynamicValues, kLTR, { .dark = false }).top, red);
}

// The layer's own border is used exactly when it can draw the border; otherwise a border drawing
// becomes the layer's contents.
TEST(BorderDisplay, LayerBorderOrDrawing)
{
    // LayerBorder means the layer's own border and corner radius, with the background on the
    // layer. Drawing means a border image as contents, with the background painted into it.
    // Nothing means no contents, no background and no layer border.
    enum class Expect { LayerBorder, Drawing, Nothing };
    struct Case {
        const char* name;
        std::function<void(ZPRView&)> set;
        Expect expected;
    };
    // The same opaque border with a radius is drawn when the view does not clip, but uses the
    // layer border when it clips. An uneven width, colour or radius, or a dashed style, forces a
    // drawing, while a transparent or missing colour keeps the layer border. The two Nothing cases
    // are a dashed style with no width, and an unset style with a width.
    const Case cases[] = {
        { "no border", [](ZPRView&) {}, Expect::LayerBorder },
        { "opaque border with radius, not clipping",
            [](ZPRView& v) { v.setBorderWidth(2), v.setBorderColor(kRed), v.setBorderRadius(8); }, Expect::Drawing },
        { "the same, clipping",
            [](ZPRView& v) { v.setBorderWidth(2), v.setBorderColor(kRed), v.setBorderRadius(8), v.setClipsToBounds(true); },
            Expect::LayerBorder },
        { "transparent border", [](ZPRView& v) { v.setBorderWidth(2), v.setBorderColor(kClear); }, Expect::LayerBorder },
        { "width without colour", [](ZPRView& v) { v.setBorderWidth(2); }, Expect::LayerBorder },
        { "one wider side",
            [](ZPRView& v) { v.setBorderWidth(2), v.setBorderTopWidth(3), v.setBorderColor(kRed), v.setClipsToBounds(true); },
            Expect::Drawing },
        { "one other colour",
            [](ZPRView& v) { v.setBorderWidth(2), v.setBorderColor(kRed), v.setBorderLeftColor(kBlue), v.setClipsToBounds(true); },
            Expect::Drawing },
        { "one other radius", [](ZPRView& v) { v.setBorderRadius(8), v.setBorderTopLeftRadius(2); }, Expect::Drawing },
        { "dashed", [](ZPRView& v) { v.setBorderWidth(2), v.setBorderColor(kRed), v.setBorderStyle(ZPRBorderStyle::Dashed); },
            Expect::Drawing },
        { "dashed of width 0", [](ZPRView& v) { v.setBorderStyle(ZPRBorderStyle::Dashed); }, Expect::Nothing },
        { "unset style", [](ZPRView& v) { v.setBorderWidth(2), v.setBorderStyle(ZPRBorderStyle::Unset); }, Expect::Nothing },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto view = ZPRView::make({ 0, 0, 100, 100 });
        // A background is set in every case so each branch can tell whether it stayed on the layer
        // or went into the drawing.
        view->setBackgroundColor(kBlue);
        test.set(*view);
        view->displayIfNeeded();
        const Layer& layer = view->layer();
        switch (test.expected) {
        case Expect::LayerBorder:
            EXPECT_EQ(layer.contents(), nullptr);
            EXPECT_EQ(layer.backgroundColor(), kBlue.resolvedColor({}));
            // Only the left inset and the top-left radius are compared, since every LayerBorder
            // case here has equal sides and corners.
            EXPECT_EQ(layer.borderWidth(), view->bordersAsInsets().left);
            EXPECT_EQ(layer.cornerRadius(), view->cornerRadii().topLeft);
            break;
        case Expect::Drawing:
            EXPECT_NE(layer.contents(), nullptr);
            EXPECT_EQ(layer.backgroundColor(), std::nullopt); // Painted into the drawing.
            EXPECT_EQ(layer.borderWidth(), 0);
            // A drawing depends on the bounds, so the layer must redraw when they change.
            EXPECT_TRUE(layer.needsDisplayOnBoundsChange());
            break;
        case Expect::Nothing:
            EXPECT_EQ(layer.contents(), nullptr);
            EXPECT_EQ(layer.backgroundColor(), std::nullopt);
            EXPECT_EQ(layer.borderWidth(), 0);
            break;
        }
    }
}

// Returns null when the layer has no contents or they are not a ZPRBorderImage, which the callers
// assert against.
std::shared_ptr<const ZPRBorderImage> drawingOf(const ZPRView& view)
{
    return std::dynamic_pointer_cast<const ZPRBorderImage>(view.layer().contents());
}

TEST(BorderDisplay, StretchableCapsWhenCornersFit)
{
    // At 100 x 60 the view is larger than the 17-point image in both directions, so the corners
    // fit and caps are used.
    auto view = ZPRView::make({ 0, 0, 100, 60 });
    view->setBorderWidth(2);
    view->setBorderColor(kRed);
    view->setBorderRadius(8);
    view->displayIfNeeded();
    auto image = drawingOf(*view);
    ASSERT_NE(image, nullptr);
    // Caps: the 2-point border plus the 6-point inner corner on each side, and one point between.
    ASSERT_TRUE(image->capInsets().has_value());
    EXPECT_EQ(*image->capInsets(), (UIEdgeInsets { 8, 8, 8, 8 }));
    EXPECT_EQ(image->size(), (CGSize { 17, 17 }));
    // contentsCenter is in unit coordinates of the image: it starts 8 / 17 from the top-left and
    // is one point of 17 wide and high, which is the part that stretches.
    EXPECT_EQ(view->layer().contentsCenter(), (CGRect { 8.0 / 17, 8.0 / 17, 1.0 / 17, 1.0 / 17 }));
    // Nearest filtering copies the stretched point without blending it with neighbouring cap
    // pixels.
    EXPECT_EQ(view->layer().magnificationFilter(), LayerFilter::Nearest);

    // Borders wider than the view cannot stretch: the drawing takes the view's size.
    auto narrow = ZPRView::make({ 0, 0, 10, 10 });
    // Caps would need 6 + 6 = 12 points across a 10-point view; the blue top makes the border
    // uneven, so a drawing is made at all.
    narrow->setBorderWidth(6);
    narrow->setBorderColor(kRed);
    narrow->setBorderTopColor(kBlue);
    narrow->displayIfNeeded();
    auto whole = drawingOf(*narrow);
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->capInsets().has_value());
    EXPECT_EQ(whole->size(), (CGSize { 10, 10 }));
    // The whole image is the stretchable region, the unit rect 0, 0, 1, 1.
    EXPECT_EQ(narrow->layer().contentsCenter(), (CGRect { 0, 0, 1, 1 }));
}

TEST(BorderDisplay, SidesOfOneColourFillTogether)
{
    // Square corners and no background leave only the clip and the fills in the drawing.
    auto view = ZPRView::make({ 0, 0, 50, 50 });
    view->setBorderWidth(2);
    view->setBorderColor(kBlue);
    view->setBorderTopColor(kRed);
    view->displayIfNeeded();
    auto image = drawingOf(*view);
    ASSERT_NE(image, nullptr);
    // No background: a clip to the ring, then right + bottom + left in blue, then the top in red.
    ASSERT_EQ(image->steps().size(), 3u);
    EXPECT_TRUE(std::holds_alternative<ZPRBorderClip>(image->steps()[0]));
    // std::get throws if the step is not a fill, which fails the test.
    const auto& blue = std::get<ZPRBorderFill>(image->steps()[1]);
    EXPECT_EQ(blue.color, kBlue.resolvedColor({}));
    EXPECT_EQ(blue.path.elements().size(), 3u * 5); // Three closed quadrilaterals.
    const auto& red = std::get<ZPRBorderFill>(image->steps()[2]);
    EXPECT_EQ(red.color, kRed.resolvedColor({}));
    EXPECT_EQ(red.path.elements().size(), 5u);
}

// With rounded corners, neighbouring sides meet on the inner arc, where the line from the outer
// corner through the inner corner crosses it.
TEST(BorderDisplay, SidesMeetOnTheInnerArc)
{
    // Width 2 with radius 10 gives an inner radius of 8; the 40-point view is wide enough for the
    // 21-point image.
    auto view = ZPRView::make({ 0, 0, 40, 40 });
    view->setBorderWidth(2);
    view->setBorderRadius(10);
    view->setBorderColor(kBlue);
    view->setBorderTopColor(kRed);
    view->displayIfNeeded();
    auto image = drawingOf(*view);
    ASSERT_NE(image, nullptr);
    // Caps of 2 + 8 on each side and one stretchable point: 21 x 21.
    ASSERT_EQ(image->size(), (CGSize { 21, 21 }));
    // The red top is the last step because it is the second colour group.
    const auto& top = std::get<ZPRBorderFill>(image->steps().back());
    EXPECT_EQ(top.color, kRed.resolvedColor({}));
    // The inner corner arc has radius 8 around (10, 10): the diagonal meets it 8 / sqrt(2) short.
    const double near = 10 - 8 / std::sqrt(2.0), far = 21 - near;
    const auto& elements = top.path.elements();
    ASSERT_EQ(elements.size(), 5u);
    // Reads the point of element i whether it is a move or a line; any other element makes
    // std::get throw.
    auto point = [&](size_t i) {
        if (auto* move = std::get_if<Path::MoveTo>(&elements[i]))
            return move->point;
        return std::get<Path::LineTo>(elements[i]).point;
    };
    // The top quadrilateral runs from the outer top-left corner through the two inner meeting
    // points to the outer top-right corner.
    EXPECT_EQ(point(0), (CGPoint { 0, 0 }));
    EXPECT_NEAR(point(1).x, near, 1e-9);
    EXPECT_NEAR(point(1).y, near, 1e-9);
    EXPECT_NEAR(point(2).x, far, 1e-9);
    EXPECT_NEAR(point(2).y, near, 1e-9);
    EXPECT_EQ(point(3), (CGPoint { 21, 0 }));
}

TEST(BorderDisplay, DashedAndDotted)
{
    struct Case {
        const char* name;
        ZPRBorderStyle style;
        double width;
        std::vector<double> dashes;
    };
    // Dashes are three times the width for dashed (width 2 gives 6 and 6) and equal to the width
    // for dotted (width 3 gives 3 and 3).
    const Case cases[] = {
        { "dashed", ZPRBorderStyle::Dashed, 2, { 6, 6 } },
        { "dotted", ZPRBorderStyle::Dotted, 3, { 3, 3 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto view = ZPRView::make({ 0, 0, 40, 40 });
        view->setBorderStyle(test.style);
        view->setBorderWidth(test.width);
        view->setBorderColor(kRed);
        view->displayIfNeeded();
        auto image = drawingOf(*view);
        ASSERT_NE(image, nullptr);
        // A uniform dashed or dotted border with no background is a single stroke step, with no
        // clip or fill.
        ASSERT_EQ(image->steps().size(), 1u);
        const auto& stroke = std::get<ZPRBorderStroke>(image->steps()[0]);
        EXPECT_EQ(stroke.width, test.width);
        EXPECT_EQ(stroke.dashPattern, test.dashes);
        // The stroke runs along the middle of the border.
        EXPECT_EQ(stroke.path.boundingBox(), (CGRect { test.width / 2, test.width / 2, 40 - test.width, 40 - test.width }));
    }

    // Created before the uneven view is displayed, so the warning from that display can be
    // checked.
    ZPRCapturedLog log;
    auto uneven = ZPRView::make({ 0, 0, 40, 40 });
    uneven->setBorderStyle(ZPRBorderStyle::Dashed);
    uneven->setBorderWidth(2);
    // A top of 4 with the other sides at 2 makes the widths uneven, which the dashed and dotted
    // styles do not draw.
    uneven->setBorderTopWidth(4);
    uneven->setBorderColor(kRed);
    uneven->displayIfNeeded();
    // Nothing is drawn; the border does not fall back to a solid one.
    EXPECT_EQ(uneven->layer().contents(), nullptr);
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "Unsupported dashed / dotted border style"));
}

TEST(BorderDisplay, ShadowPathNeedsAnOpaqueBackground)
{
    auto view = ZPRView::make({ 0, 0, 30, 20 });
    // The shadow is what asks for a shadow path, and the radius shapes it.
    view->layer().setShadowOpacity(0.5);
    view->setBorderRadius(4);
    view->setBackgroundColor(kRed);
    view->displayIfNeeded();
    ASSERT_TRUE(view->layer().shadowPath().has_value());
    // The shadow path follows the bounds, with each corner's radius used as both its x and y
    // radius.
    EXPECT_EQ(*view->layer().shadowPath(), Path::roundedRect({ 0, 0, 30, 20 }, { { 4, 4 }, { 4, 4 }, { 4, 4 }, { 4, 4 } }));

    ZPRCapturedLog log;
    // The tag appears in the advice message as #42.
    setZephraTag(*view, 42);
    // With a half-transparent background the shadow path is dropped and advice is logged instead.
    view->setBackgroundColor(ZPRColor(ZPRRGBA { 1, 0, 0, 0.5 }));
    view->displayIfNeeded();
    EXPECT_FALSE(view->layer().shadowPath().has_value());
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "(ADVICE) View #42 of type ZPRView has a shadow set"));
}

TEST(BorderDisplay, ClippingUsesRadiusOrMask)
{
    // Clipping with a forced drawing: uniform radii can use the layer's corner radius, while
    // uneven ones need a mask.
    auto view = ZPRView::make({ 0, 0, 40, 40 });
    view->setClipsToBounds(true);
    view->setBorderWidth(2);
    view->setBorderColor(kRed);
    view->setBorderTopColor(kBlue); // Forces the drawing, which sets up clipping.
    view->setBorderRadius(6);
    view->displayIfNeeded();
    EXPECT_EQ(view->layer().cornerRadius(), 6);
    EXPECT_FALSE(view->layer().mask().has_value());

    view->setBorderTopLeftRadius(12);
    view->displayIfNeeded();
    // With topLeft 12 and the rest 6, a single corner radius no longer fits, so it is reset to 0
    // and the mask carries the shape.
    EXPECT_EQ(view->layer().cornerRadius(), 0);
    ASSERT_TRUE(view->layer().mask().has_value());
    EXPECT_EQ(*view->layer().mask(), Path::roundedRect({ 0, 0, 40, 40 }, { { 12, 12 }, { 6, 6 }, { 6, 6 }, { 6, 6 } }));
}

TEST(BorderDisplay, RedrawsOnlyOnChange)
{
    auto view = ZPRView::make({ 0, 0, 40, 40 });
    // Starts from a displayed view so that needsDisplay begins false.
    view->displayIfNeeded();
    EXPECT_FALSE(view->layer().needsDisplay());
    // Each of the next three setters gives a value the fresh view already has, so none of them may
    // mark the layer.
    view->setBorderWidth(-1); // Already unset.
    view->setBorderColor(std::nullopt);
    view->setBorderStyle(ZPRBorderStyle::Solid);
    EXPECT_FALSE(view->layer().needsDisplay());
    view->setBorderWidth(1);
    EXPECT_TRUE(view->layer().needsDisplay());
    view->displayIfNeeded();

    // The background is painted by the display step, so it too only asks for a redraw.
    view->setBackgroundColor(kRed);
    // The getter reports the new colour at once; only its painting waits for display.
    EXPECT_EQ(view->backgroundColor(), kRed);
    EXPECT_TRUE(view->layer().needsDisplay());
    view->displayIfNeeded();
    // Setting the same colour again is no change.
    view->setBackgroundColor(kRed);
    EXPECT_FALSE(view->layer().needsDisplay());

    // A direction change can move the start and end sides, so it redraws; setting the same
    // direction again does not.
    setZephraLayoutDirection(*view, UserInterfaceLayoutDirection::RightToLeft);
    EXPECT_TRUE(view->layer().needsDisplay());
    EXPECT_EQ(zephraLayoutDirection(*view), UserInterfaceLayoutDirection::RightToLeft);
    view->displayIfNeeded();
    setZephraLayoutDirection(*view, UserInterfaceLayoutDirection::RightToLeft);
    EXPECT_FALSE(view->layer().needsDisplay());

    // A new size redraws; a move does not.
    zephraSetFrame(*view, { 10, 10, 40, 40 });
    // Only the origin changed, from 0, 0 to 10, 10, so there is no redraw.
    EXPECT_FALSE(view->layer().needsDisplay());
    // One point wider: the drawing depends on size.
    zephraSetFrame(*view, { 10, 10, 41, 40 });
    EXPECT_TRUE(view->layer().needsDisplay());
}

// The general radius is held apart from the rarer border props: whatever the order of the setters,
// the view resolves the same props as a value set all at once.
TEST(BorderProps, GeneralRadiusAndCornerRadiiInAnyOrder)
{
    struct Case {
        const char* name;
        std::function<void(ZPRView&)> set;
        ZPRCornerRadii expected;
    };
    // In 'corner unset again' the -1 returns the corner to following the general radius. In
    // 'radius unset after a width', unsetting the radius leaves every corner at 0 even with
    // another border prop set.
    const std::vector<Case> cases = {
        { "radius, then a corner", [](ZPRView& v) { v.setBorderRadius(8), v.setBorderTopLeftRadius(2); }, { 2, 8, 8, 8 } },
        { "a corner, then radius", [](ZPRView& v) { v.setBorderTopLeftRadius(2), v.setBorderRadius(8); }, { 2, 8, 8, 8 } },
        { "radius changed after a corner", [](ZPRView& v) { v.setBorderRadius(8), v.setBorderTopLeftRadius(2), v.setBorderRadius(5); },
            { 2, 5, 5, 5 } },
        { "corner unset again", [](ZPRView& v) { v.setBorderRadius(8), v.setBorderTopLeftRadius(2), v.setBorderTopLeftRadius(-1); },
            { 8, 8, 8, 8 } },
        { "never-set corner unset", [](ZPRView& v) { v.setBorderTopLeftRadius(-1), v.setBorderRadius(6); }, { 6, 6, 6, 6 } },
        { "radius unset after a width", [](ZPRView& v) { v.setBorderRadius(8), v.setBorderWidth(1), v.setBorderRadius(-1); },
            { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = ZPRView::make({ 0, 0, 40, 40 });
        c.set(*view);
        EXPECT_EQ(view->cornerRadii(), c.expected);
        // The stored values and the view's own getter agree on the general radius whatever the
        // order of the setters.
        EXPECT_EQ(view->borderValues().radius, view->borderRadius());
        // Resolving the stored values directly for a 40 x 40 size must give what the view reports.
        EXPECT_EQ(ZPRResolveCornerRadii(view->borderValues(), view->borderDirection(), { 40, 40 }), c.expected);
    }
}

} // namespace
} // namespace zephra
