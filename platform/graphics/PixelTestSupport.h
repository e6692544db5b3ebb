#pragma once

// Pixel reading for the painter's tests: one ARGB32 pixel of an image surface, and how far two
// pixels are apart in their most different channel.

#include <cairo.h>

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

} // namespace zephra::testing
