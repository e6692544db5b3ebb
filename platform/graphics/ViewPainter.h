#pragma once

// Paints a tree of views into a 32-bit ARGB surface (premultiplied) of the screen's size in
// pixels. Frames are damage-driven: the painter remembers where each view was painted, and a frame
// repaints only the union of the rectangles that changed (a view's old and new place, its subtree
// when it changed), clipped to the surface; a frame where nothing changed paints nothing. What
// is painted per view, bottom to top: its shadow, background, contents, subviews (by z position,
// then in order), border; with its opacity, transform, mask and clipping applied.
//
// Views square on the pixel grid are drawn from small rasters kept across views and frames:
// coverage runs of rounded boxes (BoxPainter) and border images (DrawingRaster), each in a
// cost-limited cache; anything larger, rotated or skewed is drawn as vector paths, so no raster
// grows with a view. Blurred shadows are kept with their layer (see paintShadow).
//
// Perspective in transforms is not drawn: only the affine part of a 4x4 transform is used.
// A view whose geometry is not finite or larger than kMaximumCoordinate is refused with a log line.
//
// Threading: main queue only (it reads the view tree).

#include "platform/graphics/BoxPainter.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/DrawingRaster.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace zephra {

class Layer;
class View;

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PaintResult {
    // The pixels repainted this frame (empty when none).
    PixelRect painted;
    uint64_t paintedPixels() const { return painted.isEmpty() ? 0 : uint64_t(painted.width) * uint64_t(painted.height); }
};

class ViewPainter {
public:
    // Coordinates beyond this many points from the origin are refused.
    static constexpr double kMaximumCoordinate = 1e6;

    // A surface of size points at scale pixels per point; an unusable size or scale makes an empty one.
    ViewPainter(CGSize size, double scale);
    ~ViewPainter();
    ViewPainter(const ViewPainter&) = delete;
    ViewPainter& operator=(const ViewPainter&) = delete;

    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }

    // Repaints what changed in the tree under root since the last frame (everything the first
    // time), then clears the tree's damage.
    PaintResult paintFrame(View& root);
    // Repaints the whole surface, whatever changed.
    PaintResult paintAll(View& root);
    // Makes every pixel the colour, or transparent.
    void clear(std::optional<ZPRRGBA> colour = std::nullopt);

    // The premultiplied ARGB pixel at (x, y), 0 outside the surface.
    uint32_t pixelAt(int x, int y) const;
    // The surface itself (for windows and encoders); null when the surface is empty.
    cairo_surface_t* surface() const { return m_surface; }
    // Writes the surface as a PNG file; an error message when that fails.
    std::optional<std::string> writePNG(const std::string& path) const;

private:
    // What a view looked like when last painted: enough to tell whether damage reported on its
    // layer changed its own pixels, or only its list of subviews.
    struct Look {
        double opacity = 1;
        bool masksToBounds = false;
        bool allowsGroupOpacity = true;
        double zPosition = 0;
        CGRect bounds;
        CGPoint position;
        CATransform3D transform;
        std::optional<ZPRRGBA> background;
        double borderWidth = 0;
        std::optional<ZPRRGBA> borderColor;
        double cornerRadius = 0;
        std::optional<ZPRRGBA> shadowColor;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        CGSize shadowOffset;
        std::optional<Path> shadowPath;
        std::optional<Path> mask;
        const void* contents = nullptr;
        CGRect contentsCenter;
        double contentsScale = 1;
        int magnificationFilter = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    struct Placement {
        CGRect rect;
        CGRect subtree; // rect with the subtree's placements: everything painted under the view.
        uint64_t frame = 0;
        uint64_t order = 0; // Position in painting order the last time it was painted.
        Look look;
    };

    struct PaintContext;

    static Look lookOf(const Layer&);
    // Collects into damage what changed in the subtree and adds the subtree's extent to
    // parentSubtree; answers whether the view's own pixels changed.
    bool collectDamage(View&, const CGAffineTransform& parentToWindow, bool ancestorChanged, bool reordered, CGRect& damage,
        CGRect& parentSubtree);
    PaintResult paintRect(View& root, PixelRect);
    // Whether the root alone paints every pixel of rect opaquely, so it needs no clearing first.
    bool rootCovers(const View& root, PixelRect) const;
    void paintView(PaintContext&, View&, const CGAffineTransform& parentToWindow, double inheritedAlpha);
    enum class BoxParts { Background, Border, Both };
    // The layer's background, its border, or both in one pass (background first).
    void paintBox(PaintContext&, const Layer&, const CGRect& bounds, const CGAffineTransform& toWindow, double alpha, BoxParts);
    void paintContentsOf(PaintContext&, const Layer&, const CGRect& bounds, const CGAffineTransform& toWindow, double alpha);
    PixelRect pixelRectOf(const CGRect&) const;

    int m_width = 0;
    int m_height = 0;
    double m_scale = 1;
    cairo_surface_t* m_surface = nullptr;
    uint64_t m_frame = 0;
    uint64_t m_order = 0;
    bool m_paintedOnce = false;
    std::unordered_map<const View*, Placement> m_placements;
    BoxPainter m_boxes;
    DrawingRaster m_rasters;
};

} // namespace zephra
