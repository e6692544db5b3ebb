#pragma once

// Pixel reading for the painter's tests: one ARGB32 pixel of an image surface, how far two
// pixels are apart in their most different channel, and a whole-surface comparison.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zephra::testing {

inline uint32_t pixelAt(cairo_surface_t* surface, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
    return value;
}

inline int largestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return largest;
}

// Counts the pixels of the top-left width x height area where the two surfaces differ by
// more than `tolerance` in some channel, and reports the first three as test failures.
inline int countMismatches(cairo_surface_t* actual, cairo_surface_t* expected, int width, int height, int tolerance)
{
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t got = pixelAt(actual, x, y);
            const uint32_t wanted = pixelAt(expected, x, y);
            if (largestChannelDifference(got, wanted) > tolerance && mismatches++ < 3)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of " << wanted;
        }
    }
    return mismatches;
}

} // namespace zephra::testing
