/*
 * Premultiplied 0xAARRGGBB pixels from the painter become straight RGBA values, and the named
 * constants are the opaque colors that tests compare them against with near.
 */
#pragma once

// Reading the painter's pixels back as straight RGBA, and comparing them with a tolerance that
// absorbs antialiasing and rounding.

#include "platform/graphics/ViewPainter.h"

#include <cstdlib>
#include <ostream>

namespace zephra {

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgba& c)
    {
        return out << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
    }
};

inline Rgba pixelOf(const ViewPainter& painter, int x, int y)
{
    uint32_t p = painter.pixelAt(x, y);
    int a = static_cast<int>(p >> 24);
    // Undoes premultiplication with round-half-up: for a=128 and v=64, (64*255+64)/128 gives 128.
    // A fully transparent pixel gives 0 for every channel rather than dividing by zero.
    auto straight = [a](uint32_t v) { return a == 0 ? 0 : static_cast<int>((v * 255 + a / 2) / a); };
    return { straight((p >> 16) & 0xff), straight((p >> 8) & 0xff), straight(p & 0xff), a };
}

// Each channel is judged on its own, so a tolerance of 2 accepts rgba(253,0,0,255) as red but
// rejects rgba(252,0,0,255).
inline bool near(const Rgba& x, const Rgba& y, int tolerance)
{
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance
        && std::abs(x.a - y.a) <= tolerance;
}

constexpr Rgba kWhitePixel { 255, 255, 255, 255 };
constexpr Rgba kRedPixel { 255, 0, 0, 255 };
constexpr Rgba kGreenPixel { 0, 255, 0, 255 };
constexpr Rgba kBluePixel { 0, 0, 255, 255 };
constexpr Rgba kBlackPixel { 0, 0, 0, 255 };

} // namespace zephra
