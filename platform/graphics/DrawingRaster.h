#pragma once

// Vector drawings (the border images of views) rasterised once at the surface's density and
// stretched in nine slices straight into the surface's pixels. A stretchable border image holds
// its caps and one point per axis, so one small raster serves every view that shows the same
// drawing, whatever its size; the rasters are kept in a cost-limited cache by the drawing's value.
// Only drawings that stay small in pixels are rasterised: a drawing as large as a big view is
// replayed as vectors instead, so no raster grows with a view.
//
// Threading: the thread that owns the painter (main queue).

#include "platform/foundation/Cache.h"
#include "platform/graphics/BoxPainter.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/DrawingContents.h"

#include <memory>

namespace zephra {

class DrawingRaster {
public:
    static constexpr int kMaximumRasterPixels = 128 * 128;

    DrawingRaster();
    ~DrawingRaster();
    DrawingRaster(const DrawingRaster&) = delete;
    DrawingRaster& operator=(const DrawingRaster&) = delete;

    // Draws the drawing stretched over bounds (center: the stretching part, unit coordinates of
    // the drawing) into the target, with the transform to surface pixels, faded by alpha. Answers
    // false, having drawn nothing, when it cannot: the transform is not square on the pixel grid,
    // the raster would be large, or the view is smaller than the drawing's caps.
    bool paint(const DirectTarget&, const std::shared_ptr<const DrawingContents>&, const CGRect& center, const CGRect& bounds,
        const CGAffineTransform& toSurface, double alpha);

    size_t cachedRastersForTesting() const { return m_rasters.count(); }

private:
    struct Key {
        std::shared_ptr<const DrawingContents> drawing;
        double density;
        size_t hash;
        friend bool operator==(const Key& a, const Key& b)
        {
            return a.hash == b.hash && a.density == b.density
                && (a.drawing == b.drawing
                    || (a.drawing->size() == b.drawing->size() && a.drawing->capInsets() == b.drawing->capInsets()
                        && a.drawing->steps() == b.drawing->steps()));
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return key.hash; }
    };
    struct Raster;

    std::shared_ptr<const Raster> raster(const std::shared_ptr<const DrawingContents>&, double density);

    Cache<Key, std::shared_ptr<const Raster>, KeyHash> m_rasters;
};

} // namespace zephra
