/*
 * Compares a painted Cairo image surface with a golden PNG, or overwrites the golden when
 * ZEPHRA_UPDATE_GOLDENS is exactly "1". compareWithGolden reads both surfaces as 32-bit pixel
 * words through pixel() and scores each pair with largestChannelDifference. It also fills a third
 * ARGB32 surface that pictures the result. Once the output directory exists, each failure goes
 * through the fail lambda, which writes the actual image there so the message names a file to look
 * at. Surface owns the golden and diff surfaces and destroys them on every return.
 */
#include "tests/render/GoldenImage.h"

#include "platform/graphics/PngWriter.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace zephra {

namespace {

// Reads the 4 bytes of pixel (x, y) as one word; memcpy avoids casting the byte pointer, and the
// size_t products keep large offsets out of int range.
uint32_t pixel(const unsigned char* data, int stride, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    return value;
}

// Compares the four bytes of two words, alpha included, and returns the largest absolute
// difference, 0 to 255; 0xff800000 against 0xff7a0000 gives 6, from the byte at shift 16.
int largestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return largest;
}

// Only the exact value "1" turns updating on; unset, "0" or "true" leave it off.
bool updatingGoldens()
{
    const char* value = std::getenv("ZEPHRA_UPDATE_GOLDENS");
    return value && std::string_view(value) == "1";
}

// Owns one Cairo surface and destroys it at scope end on every return path; copying is deleted so
// it is never destroyed twice.
struct Surface {
    cairo_surface_t* surface;
    explicit Surface(cairo_surface_t* s)
        : surface(s)
    {
    }
    ~Surface() { cairo_surface_destroy(surface); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

} // namespace

GoldenComparison compareWithGolden(cairo_surface_t* actual, const std::string& name, const std::string& goldenDirectory,
    const std::string& outputDirectory, int tolerance)
{
    namespace fs = std::filesystem;
    const fs::path goldenPath = fs::path(goldenDirectory) / (name + ".png");
    // A null or non-image surface has no pixel data to read, so this fails before any file is
    // written.
    if (!actual || cairo_surface_get_type(actual) != CAIRO_SURFACE_TYPE_IMAGE)
        return { false, "nothing was painted" };
    // Flushes pending drawing so the data read below, and any PNG written, hold everything
    // painted.
    cairo_surface_flush(actual);

    // In update mode the golden is replaced and the call reports a match, without comparing or
    // writing output images.
    if (updatingGoldens()) {
        if (auto error = writeSurfacePNG(actual, goldenPath.string()))
            return { false, *error };
        return { true, "golden rewritten: " + goldenPath.string() };
    }

    std::error_code ignored;
    fs::create_directories(outputDirectory, ignored);
    const fs::path actualPath = fs::path(outputDirectory) / (name + ".actual.png");
    const fs::path diffPath = fs::path(outputDirectory) / (name + ".diff.png");
    // Writes the actual image and appends its path to the reason.
    auto fail = [&](std::string why) {
        writeSurfacePNG(actual, actualPath.string());
        return GoldenComparison { false, why + "; actual image: " + actualPath.string() };
    };

    if (!fs::exists(goldenPath))
        return fail("no golden " + goldenPath.string() + " (ZEPHRA_UPDATE_GOLDENS=1 writes it)");
    Surface golden(cairo_image_surface_create_from_png(goldenPath.c_str()));
    if (cairo_surface_status(golden.surface) != CAIRO_STATUS_SUCCESS)
        return fail("unreadable golden " + goldenPath.string());
    const int width = cairo_image_surface_get_width(actual);
    const int height = cairo_image_surface_get_height(actual);
    // Sizes must match exactly, because the loop below indexes both surfaces with the same x and
    // y.
    if (cairo_image_surface_get_width(golden.surface) != width || cairo_image_surface_get_height(golden.surface) != height)
        return fail("size differs from the golden's");

    const unsigned char* actualData = cairo_image_surface_get_data(actual);
    const int actualStride = cairo_image_surface_get_stride(actual);
    const unsigned char* goldenData = cairo_image_surface_get_data(golden.surface);
    const int goldenStride = cairo_image_surface_get_stride(golden.surface);

    Surface diff(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    unsigned char* diffData = cairo_image_surface_get_data(diff.surface);
    const int diffStride = cairo_image_surface_get_stride(diff.surface);
    int mismatches = 0;
    int worst = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t expected = pixel(goldenData, goldenStride, x, y);
            const int difference = largestChannelDifference(pixel(actualData, actualStride, x, y), expected);
            uint32_t shown;
            if (difference > tolerance) {
                // Rows are scanned top to bottom, so the first mismatch recorded is the topmost,
                // then leftmost.
                if (mismatches++ == 0)
                    firstX = x, firstY = y;
                worst = std::max(worst, difference);
                // Opaque red whose intensity grows with the difference: 10 gives 138, and any
                // difference of 127 or more saturates at 255.
                shown = 0xff000000u | (static_cast<uint32_t>(std::min(255, 128 + difference)) << 16);
            } else {
                // The golden's luminance, faded, so the failing pixels stand out against the picture.
                const uint32_t r = (expected >> 16) & 0xff, g = (expected >> 8) & 0xff, b = expected & 0xff;
                // Weights red, green and blue 3:6:1 and squeezes the result into 160 to 255: white
                // gives 160 + 255 * 95 / 255 = 255, black gives 160.
                const uint32_t grey = 160 + (r * 3 + g * 6 + b) / 10 * 95 / 255;
                shown = 0xff000000u | grey << 16 | grey << 8 | grey;
            }
            std::memcpy(diffData + static_cast<size_t>(y) * diffStride + static_cast<size_t>(x) * 4, &shown, 4);
        }
    }
    // A full match returns an empty message and writes no files.
    if (mismatches == 0)
        return { true, {} };
    // Tells Cairo its data was changed directly before the surface is encoded.
    cairo_surface_mark_dirty(diff.surface);
    writeSurfacePNG(diff.surface, diffPath.string());
    return fail(std::to_string(mismatches) + " pixels differ by more than " + std::to_string(tolerance) + " (worst "
        + std::to_string(worst) + ", first at " + std::to_string(firstX) + "," + std::to_string(firstY)
        + "); difference image: " + diffPath.string());
}

} // namespace zephra
