// Whole pictures of the painter's output against goldens in tests/render/goldens: each scene is
// painted on a white root and compared pixel by pixel (see GoldenImage.h). A few probes per scene
// pin what the picture must show, so a wrongly regenerated golden fails too.

#include "tests/render/GoldenImage.h"
#include "tests/render/PixelProbe.h"

#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <algorithm>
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
constexpr ZPRRGBA kYellow { 1, 1, 0, 1 };

// Antialiased edges may move by a rounding step between library builds; a wrong colour or a shape
// moved by a pixel differs by far more.
constexpr int kTolerance = 8;

struct Probe {
    int x; // Surface pixels.
    int y;
    Rgba expected;
};

struct GoldenScene {
    const char* name; // The golden's file name, without ".png".
    CGSize size;
    double scale;
    std::function<void(View& root)> build;
    std::vector<Probe> probes;
};

std::shared_ptr<View> coloured(View& parent, CGRect frame, ZPRRGBA colour)
{
    auto view = View::make(frame);
    view->setBackgroundColor(ZPRColor(colour));
    parent.addSubview(view);
    return view;
}

std::shared_ptr<ZPRView> engineView(View& parent, CGRect frame, std::optional<ZPRRGBA> background = std::nullopt)
{
    auto view = ZPRView::make(frame);
    if (background)
        view->setBackgroundColor(ZPRColor(*background));
    parent.addSubview(view);
    return view;
}

void setShadow(View& view, CGSize offset, double radius)
{
    view.layer().setShadowOpacity(0.8);
    view.layer().setShadowRadius(radius);
    view.layer().setShadowOffset(offset);
}

const std::vector<GoldenScene>& scenes()
{
    static const std::vector<GoldenScene> all = {
        { "backgrounds-and-opacity", { 200, 60 }, 1,
            [](View& root) {
                coloured(root, { 10, 10, 30, 40 }, kRed);
                coloured(root, { 50, 10, 30, 40 }, kBlue)->setAlpha(0.5);
                coloured(root, { 90, 10, 30, 40 }, { 0, 1, 0, 0.5 });
                // A faded parent with a child over its left half: one group, so no red under blue.
                auto group = coloured(root, { 130, 10, 30, 40 }, kRed);
                group->setAlpha(0.5);
                coloured(*group, { 0, 0, 15, 40 }, kBlue);
                // Without group opacity each layer fades on its own and red shows through.
                auto separate = coloured(root, { 165, 10, 30, 40 }, kRed);
                separate->setAlpha(0.5);
                separate->layer().setAllowsGroupOpacity(false);
                coloured(*separate, { 0, 0, 15, 40 }, kBlue);
            },
            { { 25, 30, kRedPixel }, { 65, 30, { 128, 128, 255, 255 } }, { 137, 30, { 128, 128, 255, 255 } },
                { 172, 30, { 128, 64, 191, 255 } } } },
        { "border-colours-widths-1-to-4-radius-10", { 120, 120 }, 2,
            [](View& root) {
                auto view = engineView(root, { 10, 10, 100, 100 }, kYellow);
                view->setBorderRadius(10);
                view->setBorderTopWidth(1), view->setBorderTopColor(kRed);
                view->setBorderRightWidth(2), view->setBorderRightColor(kGreen);
                view->setBorderBottomWidth(3), view->setBorderBottomColor(kBlue);
                view->setBorderLeftWidth(4), view->setBorderLeftColor(kBlack);
            },
            // Middles of each side at scale 2, then the inside and the cut-off corner.
            { { 120, 21, kRedPixel }, { 216, 120, kGreenPixel }, { 120, 214, kBluePixel }, { 26, 120, kBlackPixel },
                { 120, 120, { 255, 255, 0, 255 } }, { 21, 21, kWhitePixel } } },
        { "dotted-and-dashed-borders", { 200, 100 }, 1,
            [](View& root) {
                auto dashed = engineView(root, { 10, 10, 180, 35 });
                dashed->setBorderWidth(4);
                dashed->setBorderColor(kRed);
                dashed->setBorderStyle(ZPRBorderStyle::Dashed);
                auto dotted = engineView(root, { 10, 55, 180, 35 }, kYellow);
                dotted->setBorderWidth(3);
                dotted->setBorderRadius(12);
                dotted->setBorderColor(kBlue);
                dotted->setBorderStyle(ZPRBorderStyle::Dotted);
            },
            { { 100, 27, kWhitePixel }, { 100, 72, { 255, 255, 0, 255 } } } },
        { "elliptical-and-clamped-corner-radii", { 200, 70 }, 2,
            [](View& root) {
                // A radius of 100 on a 50 x 50 view is scaled down to 25: a circle.
                engineView(root, { 5, 10, 50, 50 }, kRed)->setBorderRadius(100);
                // One corner of 100: the top and left factors are 0.5, so it is drawn as 50.
                engineView(root, { 65, 10, 50, 50 }, kBlue)->setBorderTopLeftRadius(100);
                // Unequal sides under a radius: the inner corners are ellipses.
                auto ellipses = engineView(root, { 125, 10, 70, 50 }, kYellow);
                ellipses->setBorderRadius(20);
                ellipses->setBorderColor(kBlack);
                ellipses->setBorderLeftWidth(14);
                ellipses->setBorderRightWidth(14);
                ellipses->setBorderTopWidth(3);
                ellipses->setBorderBottomWidth(3);
            },
            { { 60, 70, kRedPixel }, { 16, 26, kWhitePixel }, { 228, 110, kBluePixel }, { 138, 28, kWhitePixel },
                { 300, 70, { 255, 255, 0, 255 } }, { 256, 70, kBlackPixel } } },
        { "clipping-of-children", { 200, 80 }, 1,
            [](View& root) {
                auto clip = coloured(root, { 10, 10, 60, 60 }, kBlue);
                clip->setClipsToBounds(true);
                clip->layer().setCornerRadius(20);
                coloured(*clip, { -10, -10, 100, 30 }, kRed);
                auto open = coloured(root, { 80, 20, 50, 50 }, kBlue);
                coloured(*open, { -10, -10, 65, 25 }, kRed);
                // Unequal corners clip through a mask.
                auto masked = engineView(root, { 140, 10, 50, 60 }, kBlue);
                masked->setClipsToBounds(true);
                masked->setBorderTopLeftRadius(25);
                coloured(*masked, { -10, 0, 70, 20 }, kRed);
            },
            { { 12, 12, kWhitePixel }, { 40, 20, kRedPixel }, { 72, 12, kRedPixel }, { 142, 12, kWhitePixel },
                { 185, 15, kRedPixel } } },
        { "shadows-with-and-without-a-path", { 200, 100 }, 1,
            [](View& root) {
                auto withPath = coloured(root, { 15, 15, 50, 50 }, kWhite);
                setShadow(*withPath, { 0, 8 }, 5);
                withPath->layer().setShadowPath(Path::rect({ 0, 0, 50, 50 }));
                // No background: the shadow takes the shape of what is painted, a ring.
                auto ring = View::make({ 80, 15, 50, 50 });
                ring->layer().setBorderWidth(6);
                ring->layer().setBorderColor(kBlue);
                setShadow(*ring, { 6, 6 }, 3);
                root.addSubview(ring);
                // An opaque rounded engine view gets its outline as the shadow's path.
                auto card = engineView(root, { 145, 15, 45, 50 }, kYellow);
                card->setBorderRadius(12);
                setShadow(*card, { 0, 10 }, 6);
            },
            { { 40, 40, kWhitePixel }, { 105, 40, kWhitePixel }, { 167, 40, { 255, 255, 0, 255 } } } },
        { "z-index-order", { 100, 100 }, 1,
            [](View& root) {
                // Added red, green, blue; z-indexes put red on top and green at the bottom.
                auto red = engineView(root, { 10, 10, 50, 50 }, kRed);
                auto green = engineView(root, { 25, 25, 50, 50 }, kGreen);
                auto blue = engineView(root, { 40, 40, 50, 50 }, kBlue);
                setZephraZIndex(*red, 2);
                setZephraZIndex(*green, -1);
                setZephraZIndex(*blue, 1);
            },
            { { 50, 50, kRedPixel }, { 70, 70, kBluePixel }, { 30, 65, kGreenPixel } } },
        { "rotation-and-scale", { 160, 80 }, 2,
            [](View& root) {
                auto turned = coloured(root, { 20, 20, 40, 40 }, kRed);
                turned->setTransform(CATransform3D::rotation(std::numbers::pi / 6, 0, 0, 1));
                coloured(*turned, { 0, 0, 20, 20 }, kBlue);
                auto grown = engineView(root, { 95, 25, 30, 30 }, kYellow);
                grown->setBorderWidth(2);
                grown->setBorderColor(kBlack);
                grown->setBorderRadius(6);
                grown->setTransform(CATransform3D::scale(1.5, 1.5, 1) * CATransform3D::rotation(std::numbers::pi / 4, 0, 0, 1));
            },
            { { 80, 80, kRedPixel }, { 220, 80, { 255, 255, 0, 255 } } } },
        { "right-to-left-border-sides", { 160, 70 }, 1,
            [](View& root) {
                for (auto direction : { UserInterfaceLayoutDirection::LeftToRight, UserInterfaceLayoutDirection::RightToLeft }) {
                    const bool rtl = direction == UserInterfaceLayoutDirection::RightToLeft;
                    auto view = engineView(root, { rtl ? 85.0 : 10.0, 10, 65, 50 }, kWhite);
                    view->setBorderWidth(2);
                    view->setBorderColor(kBlack);
                    view->setBorderStartWidth(8);
                    view->setBorderStartColor(kRed);
                    view->setBorderEndColor(kBlue);
                    setZephraLayoutDirection(*view, direction);
                }
            },
            // Start is on the left left-to-right and on the right right-to-left.
            { { 13, 35, kRedPixel }, { 74, 35, kBluePixel }, { 146, 35, kRedPixel }, { 86, 35, kBluePixel } } },
        { "hidden-and-display-none", { 160, 60 }, 1,
            [](View& root) {
                coloured(root, { 10, 10, 30, 40 }, kRed);
                auto hidden = coloured(root, { 50, 10, 30, 40 }, kRed);
                coloured(*hidden, { 0, 0, 10, 10 }, kBlue);
                hidden->setHidden(true);
                auto none = engineView(root, { 90, 10, 30, 40 }, kRed);
                coloured(*none, { 0, 0, 10, 10 }, kBlue);
                setZephraDisplay(*none, YGDisplay::None);
                coloured(root, { 125, 10, 30, 40 }, kRed)->setAlpha(0);
            },
            { { 25, 30, kRedPixel }, { 55, 15, kWhitePixel }, { 95, 15, kWhitePixel }, { 140, 30, kWhitePixel } } },
    };
    return all;
}

class PainterGolden : public ::testing::TestWithParam<size_t> { };

TEST_P(PainterGolden, MatchesItsGolden)
{
    const GoldenScene& scene = scenes()[GetParam()];
    auto root = View::make({ 0, 0, scene.size.width, scene.size.height });
    root->setBackgroundColor(ZPRColor(kWhite));
    scene.build(*root);
    ViewPainter painter(scene.size, scene.scale);
    painter.paintFrame(*root);
    for (const Probe& probe : scene.probes) {
        Rgba actual = pixelOf(painter, probe.x, probe.y);
        EXPECT_TRUE(near(actual, probe.expected, 3)) << "at " << probe.x << "," << probe.y << ": " << actual << ", expected "
                                                     << probe.expected;
    }
    GoldenComparison result = compareWithGolden(painter.surface(), scene.name, ZEPHRA_GOLDEN_DIR, ZEPHRA_GOLDEN_OUTPUT_DIR, kTolerance);
    EXPECT_TRUE(result.matches) << result.message;
}

INSTANTIATE_TEST_SUITE_P(Scenes, PainterGolden, ::testing::Range<size_t>(0, scenes().size()),
    [](const ::testing::TestParamInfo<size_t>& info) {
        std::string name = scenes()[info.param].name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace zephra
