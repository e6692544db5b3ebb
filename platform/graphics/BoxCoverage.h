#pragma once

// A rounded box's coverage, row by row, as runs: stretches where its background alone shows or
// its border covers it whole, and between them the antialiased pixels. Made once from the two
// coverage masks of a box geometry, it writes a box of any colours straight into premultiplied
// ARGB pixels, background and border in one pass: the stretches are plain fills, and every other
// pixel names one of a few pairs of coverages (background, border), whose colour over the
// destination is worked out once per box. Painting the border over the background and then both
// over the destination is the same as painting each in turn (over is associative).
//
// Threading: an immutable value once made; compositing writes only the target's pixels.

#include "platform/graphics/Color.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zephra {

// Premultiplied 8-bit ARGB, as the surface holds its pixels.
using PremultipliedPixel = uint32_t;

// Pixels written by composite, with the rectangle (x1 and y1 exclusive) that clips the writing.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int stride = 0; // In pixels.
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

class BoxCoverage {
public:
    // From coverage masks of width × height bytes (stride apart): area is the whole box, ring its
    // border (null for a box without one). The ring lies inside the area.
    static BoxCoverage fromMasks(int width, int height, const uint8_t* area, const uint8_t* ring, int stride);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Bytes held, for cache costs.
    size_t cost() const;

    // Draws the background over the target, then the border over that, with the box's top left
    // corner at (originX, originY). Either colour may be 0 (transparent) to leave it out.
    void composite(const PixelTarget&, int originX, int originY, PremultipliedPixel background, PremultipliedPixel border) const;

private:
    enum class Kind : uint8_t { Background, Border, Pixels };
    struct Run {
        int32_t x;
        int32_t length;
        // For pixel runs, where their pixels' indices into m_pairs begin in m_pixels.
        uint32_t pixels;
        Kind kind;
    };
    struct Pair {
        uint8_t background;
        uint8_t border;
    };

    // Rows alike (most rows between the corners are) share their runs.
    struct Band {
        int32_t y;
        int32_t height;
        uint32_t runs; // The band's runs are m_runs[runs, the next band's runs).
    };

    int m_width = 0;
    int m_height = 0;
    std::vector<Band> m_bands; // Top to bottom, with one past the last holding the end of m_runs.
    std::vector<Run> m_runs;
    std::vector<uint16_t> m_pixels;
    std::vector<Pair> m_pairs; // The distinct coverages of the pixels in pixel runs.
};

// The colour faded by alpha as the surface stores it: each component scaled by the opacity,
// rounded to 16 bits and cut to 8 (as the surface's own solid fills are made).
PremultipliedPixel premultipliedPixel(const ZPRRGBA&, double alpha);

} // namespace zephra
