/*
 * GoogleTest checks for layer damage and display batching, rounded-rectangle radius clamping and
 * bounding box, and the Screen's handling of bad scales and reads from another thread.
 * RecordingDelegate counts the layer callbacks so each test can assert how many times a layer
 * reported damage or asked for a redraw.
 */
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

namespace zephra {
namespace {

// Counts calls only; it neither redraws nor clears damage.
class RecordingDelegate : public LayerDelegate {
public:
    void displayLayer(Layer&) override { ++displays; }
    void layerDidBecomeDamaged(Layer&) override { ++damages; }
    int displays = 0;
    int damages = 0;
};

// Each setter marks the layer damaged exactly when the value changes.
TEST(Layer, SettersMarkDamageOnlyOnChange)
{
    // The name labels failures through SCOPED_TRACE; set applies a fixed value, so calling it
    // twice sets the same value twice.
    struct Case {
        const char* name;
        std::function<void(Layer&)> set;
    };
    const Case cases[] = {
        { "position", [](Layer& l) { l.setPosition({ 1, 2 }); } },
        { "bounds", [](Layer& l) { l.setBounds({ 0, 0, 5, 5 }); } },
        { "transform", [](Layer& l) { l.setTransform(CATransform3D::scale(2, 2, 1)); } },
        { "opacity", [](Layer& l) { l.setOpacity(0.5); } },
        { "hidden", [](Layer& l) { l.setHidden(true); } },
        { "background", [](Layer& l) { l.setBackgroundColor(ZPRRGBA { 1, 0, 0, 1 }); } },
        { "border", [](Layer& l) { l.setBorderWidth(2); } },
        { "radius", [](Layer& l) { l.setCornerRadius(4); } },
        { "shadowPath", [](Layer& l) { l.setShadowPath(Path::rect({ 0, 0, 3, 3 })); } },
        { "mask", [](Layer& l) { l.setMask(Path::rect({ 0, 0, 3, 3 })); } },
        { "zPosition", [](Layer& l) { l.setZPosition(3); } },
        { "contentsCenter", [](Layer& l) { l.setContentsCenter({ 0.5, 0.5, 0.1, 0.1 }); } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingDelegate delegate;
        // A fresh layer and delegate for each case, so counts never carry over between setters.
        Layer layer(&delegate);
        // Needed because a new layer starts damaged and setNeedsRepaint() returns early while
        // damaged; without this the first set would not notify.
        layer.clearDamage();
        test.set(layer);
        EXPECT_TRUE(layer.isDamaged());
        EXPECT_EQ(delegate.damages, 1);
        layer.clearDamage();
        // The same value again: update() finds it equal, so the layer stays clean and the count
        // stays at 1.
        test.set(layer);
        EXPECT_FALSE(layer.isDamaged());
        EXPECT_EQ(delegate.damages, 1);
    }
}

TEST(Layer, DisplayRunsOncePerRequestBatch)
{
    RecordingDelegate delegate;
    Layer layer(&delegate);
    layer.setNeedsDisplay();
    layer.setNeedsDisplay();
    layer.displayIfNeeded();
    // The first call cleared the pending flag, so this one does nothing and only one redraw is
    // counted.
    layer.displayIfNeeded();
    EXPECT_EQ(delegate.displays, 1);

    // A bounds change redraws only when asked to, and only for a new size.
    layer.setBounds({ 0, 0, 10, 10 });
    // Flag off: the new size damages the layer but asks for no redraw.
    layer.displayIfNeeded();
    EXPECT_EQ(delegate.displays, 1);
    layer.setNeedsDisplayOnBoundsChange(true);
    // Flag now on, but only the origin moves (size stays 10 by 10), so there is still no redraw.
    layer.setBounds({ 5, 5, 10, 10 });
    layer.displayIfNeeded();
    EXPECT_EQ(delegate.displays, 1);
    // Width 10 to 20 changes the size, so one redraw follows and the count becomes 2.
    layer.setBounds({ 5, 5, 20, 10 });
    layer.displayIfNeeded();
    EXPECT_EQ(delegate.displays, 2);
}

TEST(Path, RoundedRectClampsEachCornerByItsNeighbour)
{
    // 100 x 40 with a top-left radius of 80 wide: the top-right (30) leaves 70 for it; vertically the
    // bottom-left (10) leaves 30.
    CornerRadiiSizes radii { { 80, 80 }, { 30, 30 }, { 10, 10 }, { 0, 0 } };
    // Four corner arcs plus a Close, hence 5 elements; the bottom-right radius of 0 makes its arc
    // a single point at (100, 40).
    Path path = Path::roundedRect({ 0, 0, 100, 40 }, radii);
    ASSERT_EQ(path.elements().size(), 5u);
    auto topLeft = std::get<Path::EllipticalArc>(path.elements()[0]);
    EXPECT_EQ(topLeft.radiusX, 70);
    EXPECT_EQ(topLeft.radiusY, 30);
    EXPECT_EQ(topLeft.center, (CGPoint { 70, 30 }));
    // Top-left runs from pi (the left edge) to 3pi/2 (the top edge) on screen.
    EXPECT_DOUBLE_EQ(topLeft.startAngle, std::numbers::pi);
    auto topRight = std::get<Path::EllipticalArc>(path.elements()[1]);
    EXPECT_EQ(topRight.radiusX, 20); // 100 - 80
    EXPECT_EQ(topRight.radiusY, 30); // 40 - 0 allows all 30
    EXPECT_TRUE(std::holds_alternative<Path::Close>(path.elements()[4]));
    // The top-left arc reaches x 0 and y 0, and the flat bottom-right arc supplies 100 and 40.
    EXPECT_EQ(path.boundingBox(), (CGRect { 0, 0, 100, 40 }));
}

TEST(Screen, IgnoresUnusableScales)
{
    Screen screen;
    screen.setScale(2);
    // Zero, negative, NaN and infinite scales must each leave the earlier scale of 2 in place.
    for (double bad : { 0.0, -1.0, std::nan(""), double(INFINITY) })
        screen.setScale(bad);
    EXPECT_EQ(screen.scale(), 2);
    screen.setBounds({ 0, 0, 320, 480 });
    EXPECT_EQ(screen.bounds(), (CGRect { 0, 0, 320, 480 }));
}

// Another thread reads whole values while the host changes them.
TEST(Screen, ReadableFromAnyThread)
{
    Screen screen;
    screen.setBounds({ 0, 0, 1, 1 });
    // Writes alternate between two states whose scale and bounds differ; the reader accepts 1 as
    // well, since it may read before the first write.
    std::thread writer([&] {
        for (int i = 0; i < 1000; ++i) {
            screen.setScale(i % 2 ? 2 : 3);
            screen.setBounds(i % 2 ? CGRect { 0, 0, 2, 2 } : CGRect { 0, 0, 3, 3 });
        }
    });
    for (int i = 0; i < 1000; ++i) {
        double scale = screen.scale();
        EXPECT_TRUE(scale == 1 || scale == 2 || scale == 3);
        CGRect bounds = screen.bounds();
        // Each written bounds is square, so unequal sides would mean a read mixed two writes.
        EXPECT_EQ(bounds.width, bounds.height);
    }
    // Joined before screen goes out of scope, since the writer captures it by reference.
    writer.join();
}

} // namespace
} // namespace zephra
