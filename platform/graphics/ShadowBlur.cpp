/*
 * Approximates a Gaussian blur of an 8-bit alpha image by three box-blur passes, each over all
 * rows and then all columns. boxRadii picks the three box widths from sigma, boxLine runs one
 * sliding-sum pass, and blurAlpha copies each line to a scratch buffer first because results are
 * written back in place.
 */
#include "platform/graphics/ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zephra {

namespace {

// Half-widths of three boxes whose successive application has variance sigma^2.
void boxRadii(double sigma, int (&radii)[3])
{
    const int passes = 3;
    // Example: sigma 2 gives ideal sqrt(17) ≈ 4.12, lower 3, upper 5, m = -24 / -16 = 1.5, rounded
    // to 2, so the widths are 3, 3, 5 and the radii 1, 1, 2.
    double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    int upper = lower + 2;
    double m = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4);
    int lowerCount = static_cast<int>(std::lround(m));
    for (int i = 0; i < passes; ++i)
        radii[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
}

// One box pass over count samples: read from a contiguous source, written to target step apart.
void boxLine(const uint8_t* source, uint8_t* target, int count, int step, int radius)
{
    const int width = 2 * radius + 1;
    int sum = 0;
    // Samples outside the line count as transparent.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += source[i];
    for (int i = 0; i < count; ++i) {
        // Each output is the rounded mean over 2*radius+1 samples; radius 1 over 0, 255, 0 starts
        // at (255+1)/3 = 85.
        target[i * step] = static_cast<uint8_t>((sum + width / 2) / width);
        int entering = i + radius + 1;
        int leaving = i - radius;
        if (entering < count)
            sum += source[entering];
        if (leaving >= 0)
            sum -= source[leaving];
    }
}

} // namespace

void blurAlpha(uint8_t* pixels, int width, int height, int stride, double sigma)
{
    // The negated comparison also rejects a NaN sigma.
    if (!pixels || width <= 0 || height <= 0 || !(sigma > 0.2))
        return;
    int radii[3];
    boxRadii(sigma, radii);
    std::vector<uint8_t> line(static_cast<size_t>(std::max(width, height)));
    for (int radius : radii) {
        // A radius of 0 would leave the line unchanged.
        if (radius <= 0)
            continue;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            std::copy(row, row + width, line.begin());
            boxLine(line.data(), row, width, 1, radius);
        }
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y)
                line[y] = pixels[static_cast<size_t>(y) * stride + x];
            boxLine(line.data(), pixels + x, height, stride, radius);
        }
    }
}

} // namespace zephra
