/*
 * Pixel tests of ViewPainter at fixed coordinates. Most cases are Scenes: a build function adds
 * views to a white 200 x 200 point root, checkScene paints it at the scene's scale and checks each
 * Probe's pixel within its tolerance. On any miss it writes the whole picture to the temporary
 * directory. Separate tests measure dash lengths along a border with runsAlongTop, compare a
 * square clip on whole pixels with the same clip drawn as a shape, and write a PNG and read it
 * back through Cairo.
 */
#include "tests/render/PixelProbe.h"

#include "Zephra/Views/ZPRView.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/ui/DrawingContents.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace zephra {
namespace {

constexpr ZPRRGBA kWhite { 1, 1, 1, 1 };
constexpr ZPRRGBA kRed { 1, 0, 0, 1 };
constexpr ZPRRGBA kGreen { 0, 1, 0, 1 };
constexpr ZPRRGBA kBlue { 0, 0, 1, 1 };
constexpr ZPRRGBA kBlack { 0, 0, 0, 1 };

// x and y are surface pixels, equal to points at scale 1; tolerance is the per-channel allowance
// passed to near.
struct Probe {
    int x;
    int y;
    Rgba expected;
    int tolerance = 3;
};

struct Scene {
    const char* name;
    // Adds the views under test to a white 200 x 200 root.
    std::function<void(View& root)> build;
    std::vector<Probe> probes;
    // Points-to-pixels factor; only the scale-2 scene sets it.
    double scale = 1;
};

// Returns the view unattached; the caller adds it.
std::shared_ptr<View> coloured(CGRect frame, ZPRRGBA colour)
{
    auto view = View::make(frame);
    view->setBackgroundColor(ZPRColor(colour));
    return view;
}

// Attaches the view to root and leaves its background unset.
std::shared_ptr<ZPRView> engineView(View& root, CGRect frame)
{
    auto view = ZPRView::make(frame);
    root.addSubview(view);
    return view;
}

// Paints the scene; on a mismatch, the actual image is written beside the test's output for a look.
void checkScene(const Scene& scene)
{
    // Names the scene in every failure reported below.
    SCOPED_TRACE(scene.name);
    auto root = coloured({ 0, 0, 200, 200 }, kWhite);
    scene.build(*root);
    ViewPainter painter({ 200, 200 }, scene.scale);
    painter.paintFrame(*root);
    bool failed = false;
    for (const Probe& probe : scene.probes) {
        Rgba actual = pixelOf(painter, probe.x, probe.y);
        bool ok = near(actual, probe.expected, probe.tolerance);
        EXPECT_TRUE(ok) << "at " << probe.x << "," << probe.y << ": " << actual << ", expected " << probe.expected;
        failed |= !ok;
    }
    // The picture is written once per failing scene, after all its probes have reported.
    if (failed) {
        std::string name = scene.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        auto path = std::filesystem::temp_directory_path() / ("zephra-render-" + name + ".actual.png");
        painter.writePNG(path.string());
        ADD_FAILURE() << "actual image written to " << path;
    }
}

TEST(PainterPixels, LayerProperties)
{
    const double quarter = std::numbers::pi / 4;
    const std::vector<Scene> scenes = {
        { "background and opacity",
            [](View& root) {
                root.addSubview(coloured({ 10, 10, 40, 40 }, kRed));
                auto faded = coloured({ 60, 10, 40, 40 }, kBlue);
                // Blue faded to half over white gives (128, 128, 255), probed at (80, 30).
                faded->setAlpha(0.5);
                root.addSubview(faded);
                // Green with half alpha in the colour itself gives (128, 255, 128).
                root.addSubview(coloured({ 110, 10, 40, 40 }, { 0, 1, 0, 0.5 }));
            },
            { { 30, 30, kRedPixel }, { 5, 5, kWhitePixel }, { 80, 30, { 128, 128, 255, 255 } },
                { 130, 30, { 128, 255, 128, 255 } }, { 155, 30, kWhitePixel } } },
        { "group opacity fades a subtree once",
            [](View& root) {
                // Red parent with a blue child covering its left half, both faded by the parent.
                auto group = coloured({ 10, 10, 80, 40 }, kRed);
                // Faded as one group: the blue half shows (128, 128, 255) and the red half (255,
                // 128, 128), with no red mixed into the blue.
                group->setAlpha(0.5);
                group->addSubview(coloured({ 0, 0, 40, 40 }, kBlue));
                root.addSubview(group);
                // The same without group opacity: each layer fades on its own, so red shows through.
                auto separate = coloured({ 110, 10, 80, 40 }, kRed);
                separate->setAlpha(0.5);
                // Each layer faded alone: half red over white is (255, 128, 128), and half blue
                // over that gives about (128, 64, 191).
                separate->layer().setAllowsGroupOpacity(false);
                separate->addSubview(coloured({ 0, 0, 40, 40 }, kBlue));
                root.addSubview(separate);
                // A border over a background fades as one too: no blue under the red border.
                auto bordered = coloured({ 10, 60, 80, 40 }, kBlue);
                // With a border 10 wide, probe x 14 lies in the border and x 50 inside it; each
                // shows a single faded colour.
                bordered->layer().setBorderWidth(10);
                bordered->layer().setBorderColor(kRed);
                bordered->setAlpha(0.5);
                root.addSubview(bordered);
            },
            { { 20, 30, { 128, 128, 255, 255 } }, { 70, 30, { 255, 128, 128, 255 } }, { 120, 30, { 128, 64, 191, 255 } },
                { 14, 80, { 255, 128, 128, 255 } }, { 50, 80, { 128, 128, 255, 255 } } } },
        { "layer border with a corner radius",
            [](View& root) {
                auto view = coloured({ 20, 20, 100, 60 }, kBlue);
                // With border 4 on x 20 to 120 and y 20 to 80, x 21, x 118, y 22 and y 78 fall in
                // the border and (70, 50) inside it.
                view->layer().setBorderWidth(4);
                view->layer().setBorderColor(kRed);
                // Radius 10 cuts away (21, 21); (22, 25) lies on the antialiased curve, hence its
                // tolerance of 60.
                view->layer().setCornerRadius(10);
                root.addSubview(view);
            },
            { { 21, 50, kRedPixel }, { 70, 22, kRedPixel }, { 118, 50, kRedPixel }, { 70, 78, kRedPixel }, { 70, 50, kBluePixel },
                // Outside the rounded corner, then on the curve's inner side.
                { 21, 21, kWhitePixel }, { 22, 25, kRedPixel, 60 }, { 30, 30, kBluePixel } } },
        { "four border colours and widths 1 to 4 with radius 10",
            [](View& root) {
                auto view = engineView(root, { 20, 20, 100, 100 });
                view->setBackgroundColor(ZPRColor(kWhite));
                view->setBorderRadius(10);
                // Each side is probed at its innermost border pixel and the first clear one: top y
                // 20 red and 21 white, right x 118 green and 117 white, bottom y 117 to 119 blue
                // and 116 white, left x 20 to 23 black and 24 white.
                view->setBorderTopWidth(1), view->setBorderTopColor(kRed);
                view->setBorderRightWidth(2), view->setBorderRightColor(kGreen);
                view->setBorderBottomWidth(3), view->setBorderBottomColor(kBlue);
                view->setBorderLeftWidth(4), view->setBorderLeftColor(kBlack);
            },
            { { 70, 20, kRedPixel }, { 70, 21, kWhitePixel }, { 118, 70, kGreenPixel }, { 117, 70, kWhitePixel },
                { 70, 117, kBluePixel }, { 70, 119, kBluePixel }, { 70, 116, kWhitePixel }, { 20, 70, kBlackPixel },
                { 23, 70, kBlackPixel }, { 24, 70, kWhitePixel }, { 20, 20, kWhitePixel } } },
        { "right-to-left swaps start and end sides",
            [](View& root) {
                auto view = engineView(root, { 20, 20, 100, 100 });
                view->setBorderWidth(4);
                view->setBorderColor(kBlack);
                view->setBorderStartColor(kRed);
                view->setBorderEndColor(kBlue);
                // Right to left, the start colour lands on the right side (x 117) and the end
                // colour on the left (x 22); the top keeps black.
                view->setZephraLayoutDirection(UserInterfaceLayoutDirection::RightToLeft);
            },
            { { 117, 70, kRedPixel }, { 22, 70, kBluePixel }, { 70, 22, kBlackPixel } } },
        { "clamped corner radius makes a circle",
            [](View& root) {
                auto view = engineView(root, { 0, 0, 50, 50 });
                view->setBackgroundColor(ZPRColor(kRed));
                // Radius 100 on a 50 x 50 view is clamped to 25: (25, 1) is 24 from the centre and
                // inside, (3, 3) about 31 away and outside.
                view->setBorderRadius(100);
            },
            { { 25, 25, kRedPixel }, { 25, 1, kRedPixel }, { 3, 3, kWhitePixel }, { 46, 46, kWhitePixel } } },
        { "elliptical corners through a mask",
            [](View& root) {
                auto view = coloured({ 0, 0, 100, 50 }, kRed);
                // Each corner is a 40 x 20 ellipse, given as a mask path rather than a layer
                // corner radius.
                view->layer().setMask(Path::roundedRect({ 0, 0, 100, 50 }, { { 40, 20 }, { 40, 20 }, { 40, 20 }, { 40, 20 } }));
                root.addSubview(view);
            },
            // (8, 6) lies inside a circular corner of radius 20 but outside this 40 x 20 ellipse.
            { { 8, 6, kWhitePixel }, { 13, 6, kRedPixel }, { 50, 25, kRedPixel }, { 95, 40, kWhitePixel } } },
        { "clipping children to rounded bounds",
            [](View& root) {
                auto clip = coloured({ 20, 20, 60, 60 }, kBlue);
                clip->setClipsToBounds(true);
                // The red child spans points 10 to 110 by 10 to 40; clipped to the rounded square,
                // it leaves (15, 15) and the corner pixel (22, 22) white while (50, 25) is red.
                clip->layer().setCornerRadius(20);
                clip->addSubview(coloured({ -10, -10, 100, 30 }, kRed));
                root.addSubview(clip);
                auto open = coloured({ 110, 20, 60, 60 }, kBlue);
                // Without clipping the same child shows outside its parent, at (105, 15) and (175,
                // 15).
                open->addSubview(coloured({ -10, -10, 100, 30 }, kRed));
                root.addSubview(open);
            },
            { { 15, 15, kWhitePixel }, { 22, 22, kWhitePixel }, { 50, 25, kRedPixel }, { 50, 60, kBluePixel },
                { 105, 15, kRedPixel }, { 175, 15, kRedPixel } } },
        { "shadows from a path and from the painted shape",
            [](View& root) {
                for (double x : { 20.0, 120.0 }) {
                    auto view = coloured({ x, 20, 60, 60 }, kWhite);
                    view->layer().setShadowOpacity(1);
                    view->layer().setShadowRadius(4);
                    // Offset 20 down, the shadow covers y 40 to 100 with a 4-point blur: (50, 95)
                    // is dark, (50, 100) sits on the blurred edge, and (50, 130) and (10, 90) stay
                    // clear.
                    view->layer().setShadowOffset({ 0, 20 });
                    if (x < 100)
                        view->layer().setShadowPath(Path::rect({ 0, 0, 60, 60 }));
                    root.addSubview(view);
                }
            },
            { { 50, 95, kBlackPixel, 10 }, { 150, 95, kBlackPixel, 10 }, { 50, 50, kWhitePixel }, { 50, 130, kWhitePixel },
                // Halfway down the blurred edge: about half dark.
                { 50, 100, { 128, 128, 128, 255 }, 40 }, { 10, 90, kWhitePixel } } },
        { "z position orders siblings before their order",
            [](View& root) {
                auto raised = coloured({ 10, 10, 60, 60 }, kRed);
                // zPosition 1 puts the first-added red view above the later blue one where they
                // overlap at (55, 55).
                raised->layer().setZPosition(1);
                root.addSubview(raised);
                root.addSubview(coloured({ 40, 40, 60, 60 }, kBlue));
            },
            { { 55, 55, kRedPixel }, { 85, 85, kBluePixel } } },
        { "rotation and scale about the centre",
            [quarter](View& root) {
                auto turned = coloured({ 30, 30, 40, 40 }, kRed);
                // A quarter turn of pi about the centre (50, 50) puts a corner at the top, so (50,
                // 25) turns red and the old corner (31, 31) white.
                turned->setTransform(CATransform3D::rotation(quarter, 0, 0, 1));
                root.addSubview(turned);
                auto grown = coloured({ 140, 40, 20, 20 }, kBlue);
                // Doubling about the centre (150, 50) makes the view span x 130 to 170 and y 30 to
                // 70: (132, 50) is blue, (128, 50) white.
                grown->setTransform(CATransform3D::scale(2, 2, 1));
                root.addSubview(grown);
            },
            // The rotated square reaches 28 points up from its centre; unrotated only 20.
            { { 50, 25, kRedPixel }, { 31, 31, kWhitePixel }, { 150, 68, kBluePixel }, { 132, 50, kBluePixel },
                { 128, 50, kWhitePixel } } },
        { "hidden views and their subtrees are not painted",
            [](View& root) {
                auto hidden = coloured({ 10, 10, 50, 50 }, kRed);
                hidden->addSubview(coloured({ 0, 0, 20, 20 }, kBlue));
                // The blue child at (10, 10) is not painted either, as the probe at (15, 15)
                // shows.
                hidden->setHidden(true);
                root.addSubview(hidden);
                auto transparent = coloured({ 100, 10, 50, 50 }, kRed);
                // Alpha 0 leaves the view's place white, as if it were hidden.
                transparent->setAlpha(0);
                root.addSubview(transparent);
            },
            { { 15, 15, kWhitePixel }, { 40, 40, kWhitePixel }, { 120, 30, kWhitePixel } } },
        { "scale 2 doubles every coordinate",
            [](View& root) { root.addSubview(coloured({ 0, 0, 10, 10 }, kRed)); },
            { { 19, 19, kRedPixel }, { 21, 21, kWhitePixel }, { 399, 399, kWhitePixel } }, 2 },
        { "stretchable bitmap contents keep their caps",
            [](View& root) {
                // 3 x 3 pixels: a red frame around one blue pixel; only the middle stretches.
                std::vector<uint32_t> pixels(9, 0xffff0000);
                pixels[4] = 0xff0000ff;
                auto view = View::make({ 10, 10, 30, 30 });
                view->layer().setContents(std::make_shared<BitmapContents>(3, 3, 1, std::move(pixels)));
                // The middle third in each direction stretches, leaving one-pixel caps on every
                // side.
                view->layer().setContentsCenter({ 1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3 });
                // Nearest filtering keeps the caps sharp: columns 10 and 39 stay red, columns 12
                // and 25 blue.
                view->layer().setMagnificationFilter(LayerFilter::Nearest);
                root.addSubview(view);
            },
            { { 10, 10, kRedPixel }, { 10, 25, kRedPixel }, { 39, 25, kRedPixel }, { 12, 25, kBluePixel }, { 25, 25, kBluePixel },
                { 25, 38, kBluePixel }, { 25, 39, kRedPixel } } },
    };
    for (const Scene& scene : scenes)
        checkScene(scene);
}

// Runs of border colour along a line through the middle of the top border.
std::vector<int> runsAlongTop(const ViewPainter& painter, int y, int from, int to)
{
    // A pixel within 60 of red extends the current run; any other pixel closes it, so antialiased
    // dash ends count only when close to red.
    std::vector<int> runs;
    int current = 0;
    for (int x = from; x < to; ++x) {
        if (near(pixelOf(painter, x, y), kRedPixel, 60)) {
            ++current;
        } else if (current > 0) {
            runs.push_back(current);
            current = 0;
        }
    }
    // A run that reaches the end of the scan is added here.
    if (current > 0)
        runs.push_back(current);
    return runs;
}

TEST(PainterPixels, DottedAndDashedBorders)
{
    struct Case {
        ZPRBorderStyle style;
        int dash; // Points of line per dash: 3 widths dashed, 1 width dotted.
    };
    for (Case c : { Case { ZPRBorderStyle::Dashed, 12 }, Case { ZPRBorderStyle::Dotted, 4 } }) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto root = coloured({ 0, 0, 200, 200 }, kWhite);
        auto view = engineView(*root, { 20, 20, 160, 100 });
        view->setBorderWidth(4);
        view->setBorderColor(kRed);
        view->setBorderStyle(c.style);
        ViewPainter painter({ 200, 200 }, 1);
        painter.paintFrame(*root);
        // Row 22 is the middle of the 4-point top border (y 20 to 24); x 30 to 170 keeps clear of
        // the corners at 20 and 180.
        std::vector<int> runs = runsAlongTop(painter, 22, 30, 170);
        // With gaps as long as dashes, 140 pixels hold 140 / (2 * dash) periods, so at least 4
        // runs dashed and 16 dotted, enough for the slice below to drop both ends.
        ASSERT_GE(runs.size(), 140u / (2 * c.dash) - 1);
        // The scan starts and ends inside a dash, so the first and last runs are cut short.
        for (int run : std::vector<int>(runs.begin() + 1, runs.end() - 1))
            EXPECT_LE(std::abs(run - c.dash), 1) << "a dash of " << run;
        // The inside stays clear.
        EXPECT_EQ(pixelOf(painter, 100, 70), kWhitePixel);
    }
}

TEST(PainterPixels, SquareClipOnWholePixelsMatchesTheSameClipAsAShape)
{
    // Rounded, bordered children crossing every edge of a clipping parent. A clip on whole pixels
    // has boxes written straight into the surface; a hair of corner radius makes the same clip a
    // shape, drawn through Cairo. Both must give the same picture.
    auto paint = [](double clipRadius) {
        auto root = coloured({ 0, 0, 120, 100 }, kWhite);
        auto clip = coloured({ 20, 15, 70, 60 }, kGreen);
        clip->setClipsToBounds(true);
        clip->layer().setCornerRadius(clipRadius);
        root->addSubview(clip);
        for (CGRect frame : { CGRect { -8.5, -6.25, 40, 30 }, CGRect { 45.25, 40.5, 40, 30 }, CGRect { 20.5, -10, 30, 85 } }) {
            auto child = coloured(frame, kBlue);
            child->layer().setCornerRadius(9);
            child->layer().setBorderWidth(2);
            child->layer().setBorderColor(ZPRRGBA { 1, 0, 0, 0.7 });
            clip->addSubview(child);
        }
        // At scale 3 the children's fractional edges, such as -8.5 and 45.25 points, fall between
        // pixels too.
        auto painter = std::make_unique<ViewPainter>(CGSize { 120, 100 }, 3);
        painter->paintFrame(*root);
        return painter;
    };
    auto direct = paint(0);
    // A radius of 1e-4 changes no pixel but makes the clip a shape.
    auto shaped = paint(1e-4);
    int mismatches = 0;
    for (int y = 0; y < direct->pixelHeight(); ++y) {
        for (int x = 0; x < direct->pixelWidth(); ++x) {
            // Every mismatch is counted, but only the first three are reported.
            if (!near(pixelOf(*direct, x, y), pixelOf(*shaped, x, y), 3) && mismatches++ < 3)
                ADD_FAILURE() << "at " << x << "," << y << ": " << pixelOf(*direct, x, y) << " instead of " << pixelOf(*shaped, x, y);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Not vacuous: the children show inside the clip and nothing of them outside it.
    EXPECT_EQ(pixelOf(*direct, 3 * 21, 3 * 16), kBluePixel);
    // Pixel column 59 is the last one left of the clip.
    EXPECT_EQ(pixelOf(*direct, 3 * 20 - 1, 3 * 16), kWhitePixel);
    // Pixel row 44 is just above the clip, where the third child, starting at y -10, would show
    // unclipped.
    EXPECT_EQ(pixelOf(*direct, 3 * 50, 3 * 15 - 1), kWhitePixel);
    // Point (90, 74) is just right of the clip, where the second child would reach, to x 105.25.
    EXPECT_EQ(pixelOf(*direct, 3 * 90, 3 * 74), kWhitePixel);
}

TEST(PainterPng, WritesStraightRgbaThatReadsBack)
{
    // Half-transparent red beside nothing at all: both survive the trip through straight alpha.
    auto root = View::make({ 0, 0, 20, 10 });
    // The root has no background: x 0 to 10 is half red, x 10 to 20 stays fully transparent.
    root->addSubview(coloured({ 0, 0, 10, 10 }, { 1, 0, 0, 0.5 }));
    ViewPainter painter({ 20, 10 }, 1);
    painter.paintFrame(*root);
    auto path = std::filesystem::temp_directory_path() / "zephra-render-png-test.png";
    ASSERT_EQ(painter.writePNG(path.string()), std::nullopt);

    // Cairo loads the PNG as premultiplied pixels, so equality with pixelAt shows both pixels
    // survived the trip through straight alpha and back.
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 20);
    EXPECT_EQ(cairo_image_surface_get_height(read), 10);
    const unsigned char* data = cairo_image_surface_get_data(read);
    int stride = cairo_image_surface_get_stride(read);
    for (int x : { 5, 15 }) {
        // Row 5 of each half: x 5 is half red, x 15 empty.
        uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + 5 * stride + x * 4);
        EXPECT_EQ(pixel, painter.pixelAt(x, 5)) << "at x " << x;
    }
    cairo_surface_destroy(read);
    std::filesystem::remove(path);

    // A path in a missing directory returns an error message.
    EXPECT_NE(painter.writePNG("/nonexistent-dir/x.png"), std::nullopt);
}

} // namespace
} // namespace zephra
