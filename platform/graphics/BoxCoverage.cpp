#include "platform/graphics/BoxCoverage.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <unordered_map>

namespace zephra {

namespace {

// Stretches of whole coverage shorter than this are blended pixel by pixel with their
// neighbours: a fill of a few pixels costs more to start than it saves.
constexpr int kShortestFill = 8;

// Every channel of a pixel times factor / 255, rounded to nearest (the rounding the surface's own
// compositing uses). The four channels are spread to 16 bits each in one 64-bit word, so one
// multiplication serves them all.
inline uint32_t scaled(uint32_t pixel, uint32_t factor)
{
    constexpr uint64_t kLanes = 0x00ff00ff00ff00ffull;
    uint64_t wide = (pixel & 0x00ff00ffu) | static_cast<uint64_t>(pixel & 0xff00ff00u) << 24;
    wide = wide * factor + 0x0080008000800080ull;
    wide = ((wide + ((wide >> 8) & kLanes)) >> 8) & kLanes;
    return static_cast<uint32_t>(wide) | static_cast<uint32_t>(wide >> 24);
}

// Source over destination, both premultiplied. No channel can carry into the next: a
// premultiplied channel is at most its alpha, so the sum stays within 255.
inline uint32_t over(uint32_t source, uint32_t destination)
{
    return source + scaled(destination, 255 - (source >> 24));
}

// Source over destination for runs of pixels, remembering the last result: along a box's edge
// the same colour usually lands on the same backdrop, pixel after pixel.
class Blender {
public:
    uint32_t over(uint32_t source, uint32_t destination)
    {
        if (source != m_source || destination != m_destination) {
            m_source = source;
            m_destination = destination;
            m_result = zephra::over(source, destination);
        }
        return m_result;
    }

private:
    uint32_t m_source = 0;
    uint32_t m_destination = 0;
    uint32_t m_result = 0; // Nothing over nothing.
};

// Each pixel takes its colour from colours, by the pair index it has.
void blendRow(uint32_t* __restrict pixels, int count, const uint16_t* __restrict pairs, const uint32_t* __restrict colours, Blender& blender)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t colour = colours[pairs[i]];
        if (colour >= 0xff000000u)
            pixels[i] = colour;
        else if (colour)
            pixels[i] = blender.over(colour, pixels[i]);
    }
}

void fill(uint32_t* pixels, int count, uint32_t colour)
{
    if (colour >> 24 == 255) {
        // Optimization: the C library's wide-character fill is a vectorised 32-bit fill.
        if constexpr (sizeof(wchar_t) == sizeof(uint32_t))
            std::wmemset(reinterpret_cast<wchar_t*>(pixels), static_cast<wchar_t>(colour), static_cast<size_t>(count));
        else
            std::fill(pixels, pixels + count, colour);
    } else if (colour) {
        const uint32_t keep = 255 - (colour >> 24);
        for (int i = 0; i < count; ++i)
            pixels[i] = colour + scaled(pixels[i], keep);
    }
}

} // namespace

PremultipliedPixel premultipliedPixel(const ZPRRGBA& colour, double alpha)
{
    const double opacity = std::clamp(colour.alpha * alpha, 0.0, 1.0);
    // Rounded to nearest (the values are never negative).
    auto channel = [&](double value) { return static_cast<uint32_t>(std::clamp(value, 0.0, 1.0) * opacity * 0xffff + 0.5) >> 8; };
    return channel(1) << 24 | channel(colour.red) << 16 | channel(colour.green) << 8 | channel(colour.blue);
}

BoxCoverage BoxCoverage::fromMasks(int width, int height, const uint8_t* area, const uint8_t* ring, int stride)
{
    BoxCoverage made;
    made.m_width = width;
    made.m_height = height;
    // Each pair's index in m_pairs, by the two coverages.
    std::unordered_map<uint16_t, uint16_t> pairIndex;
    // What each pixel of a row is: a stretch kind, or blended.
    std::vector<Kind> kinds(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint32_t rowRuns = static_cast<uint32_t>(made.m_runs.size());
        const size_t rowPixels = made.m_pixels.size();
        const uint8_t* areaRow = area + static_cast<size_t>(y) * stride;
        const uint8_t* ringRow = ring ? ring + static_cast<size_t>(y) * stride : nullptr;
        auto covered = [&](int x) { return areaRow[x] || (ringRow && ringRow[x]); };
        for (int x = 0; x < width; ++x) {
            const uint8_t r = ringRow ? ringRow[x] : 0;
            // The ring lies inside the area: where it covers whole, so does the area.
            kinds[x] = r == 255 ? Kind::Border : (r == 0 && areaRow[x] == 255 ? Kind::Background : Kind::Pixels);
        }
        for (int x = 0; x < width;) {
            if (!covered(x)) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < width && covered(end) && kinds[end] == kinds[x])
                ++end;
            if (kinds[x] != Kind::Pixels && end - x >= kShortestFill) {
                made.m_runs.push_back({ x, end - x, 0, kinds[x] });
                x = end;
                continue;
            }
            // Blended pixels (and short stretches), appended to the pixel run this row ends with
            // when it reaches x.
            Run* run = made.m_runs.size() > rowRuns ? &made.m_runs.back() : nullptr;
            if (!run || run->kind != Kind::Pixels || run->x + run->length != x) {
                made.m_runs.push_back({ x, 0, static_cast<uint32_t>(made.m_pixels.size()), Kind::Pixels });
                run = &made.m_runs.back();
            }
            for (; x < end; ++x) {
                const Pair pair { areaRow[x], ringRow ? ringRow[x] : uint8_t(0) };
                const auto [found, added] = pairIndex.try_emplace(static_cast<uint16_t>(pair.background << 8 | pair.border),
                    static_cast<uint16_t>(made.m_pairs.size()));
                if (added)
                    made.m_pairs.push_back(pair);
                made.m_pixels.push_back(found->second);
                ++run->length;
            }
        }
        // A row like the band above it joins that band.
        if (!made.m_bands.empty()) {
            const uint32_t bandRuns = made.m_bands.back().runs;
            auto same = [&](const Run& a, const Run& b) {
                return a.x == b.x && a.length == b.length && a.kind == b.kind
                    && (a.kind != Kind::Pixels
                        || std::equal(made.m_pixels.begin() + a.pixels, made.m_pixels.begin() + a.pixels + a.length,
                            made.m_pixels.begin() + b.pixels));
            };
            if (rowRuns - bandRuns == made.m_runs.size() - rowRuns
                && std::equal(made.m_runs.begin() + bandRuns, made.m_runs.begin() + rowRuns, made.m_runs.begin() + rowRuns, same)) {
                made.m_runs.resize(rowRuns);
                made.m_pixels.resize(rowPixels);
                ++made.m_bands.back().height;
                continue;
            }
        }
        made.m_bands.push_back({ y, 1, rowRuns });
    }
    made.m_bands.push_back({ height, 0, static_cast<uint32_t>(made.m_runs.size()) });
    made.m_runs.shrink_to_fit();
    made.m_pixels.shrink_to_fit();
    made.m_bands.shrink_to_fit();
    return made;
}

size_t BoxCoverage::cost() const
{
    return sizeof(BoxCoverage) + m_bands.size() * sizeof(Band) + m_runs.size() * sizeof(Run) + m_pixels.size() * sizeof(uint16_t)
        + m_pairs.size() * sizeof(Pair);
}

void BoxCoverage::composite(const PixelTarget& target, int originX, int originY, PremultipliedPixel background,
    PremultipliedPixel border) const
{
    if (!background && !border)
        return;
    // Each pair's colour: the border over the background, at their coverages. A box has a few
    // dozen pairs, against hundreds of edge pixels.
    uint32_t onStack[512];
    std::vector<uint32_t> onHeap;
    uint32_t* colours = onStack;
    if (m_pairs.size() > std::size(onStack)) {
        onHeap.resize(m_pairs.size());
        colours = onHeap.data();
    }
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const Pair pair = m_pairs[i];
        const uint32_t under = pair.background == 255 ? background : scaled(background, pair.background);
        colours[i] = pair.border ? over(scaled(border, pair.border), under) : under;
    }
    const uint32_t borderOverBackground = over(border, background);

    const ptrdiff_t stride = target.stride;
    Blender blender;
    for (size_t band = 0; band + 1 < m_bands.size(); ++band) {
        const int y0 = std::max(originY + m_bands[band].y, target.y0);
        const int y1 = std::min(originY + m_bands[band].y + m_bands[band].height, target.y1);
        if (y0 >= y1)
            continue;
        uint32_t* const rows = target.pixels + y0 * stride;
        uint32_t* const rowsEnd = rows + (y1 - y0) * stride;
        for (uint32_t index = m_bands[band].runs; index < m_bands[band + 1].runs; ++index) {
            const Run& run = m_runs[index];
            const int x0 = std::max(originX + run.x, target.x0);
            const int x1 = std::min(originX + run.x + run.length, target.x1);
            if (x0 >= x1)
                continue;
            if (run.kind != Kind::Pixels) {
                const uint32_t colour = run.kind == Kind::Background ? background : borderOverBackground;
                for (uint32_t* row = rows; row < rowsEnd; row += stride)
                    fill(row + x0, x1 - x0, colour);
                continue;
            }
            const uint16_t* pair = m_pixels.data() + run.pixels + (x0 - originX - run.x);
            if (y1 - y0 == 1) {
                blendRow(rows + x0, x1 - x0, pair, colours, blender);
                continue;
            }
            // Column by column: every row of the band has the same pixel there.
            for (int x = x0; x < x1; ++x) {
                const uint32_t colour = colours[*pair++];
                if (colour >> 24 == 255) {
                    for (uint32_t* pixel = rows + x; pixel < rowsEnd + x; pixel += stride)
                        *pixel = colour;
                } else if (colour) {
                    for (uint32_t* pixel = rows + x; pixel < rowsEnd + x; pixel += stride)
                        *pixel = blender.over(colour, *pixel);
                }
            }
        }
    }
}

} // namespace zephra
