/*
 * Encodes an ARGB32 Cairo image surface as an 8-bit RGBA PNG file. It checks the surface, flushes
 * pending drawing, opens the file and sets up libpng, then converts each row from premultiplied to
 * straight alpha in one reused buffer before writing it. Each failing step returns a message
 * naming the path; success returns no value.
 */
#include "platform/graphics/PngWriter.h"

#include <cairo.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zephra {

namespace {

// Straight (not premultiplied) RGBA bytes of one ARGB32 row.
void unpremultiplyRow(const unsigned char* source, int width, std::vector<png_byte>& row)
{
    for (int x = 0; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, source + x * 4, 4);
        unsigned a = pixel >> 24, r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        // Alpha 255 needs no division and alpha 0 would divide by zero, so both keep their stored
        // channels. Otherwise each channel is divided by alpha with rounding: a=128, r=64 gives
        // (16320+64)/128 = 128.
        if (a != 0 && a != 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        row[x * 4] = static_cast<png_byte>(r);
        row[x * 4 + 1] = static_cast<png_byte>(g);
        row[x * 4 + 2] = static_cast<png_byte>(b);
        row[x * 4 + 3] = static_cast<png_byte>(a);
    }
}

} // namespace

std::optional<std::string> writeSurfacePNG(cairo_surface_t* surface, const std::string& path)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return "Cannot write " + path + ": not an ARGB image";
    // Pending Cairo drawing must reach the pixel data before it is read.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // Rows are addressed by stride, which may exceed width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return "Cannot write " + path + ": " + std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only created once the write struct exists.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return "Cannot write " + path + ": out of memory";
    }
    std::vector<png_byte> row(static_cast<size_t>(width) * 4);
    // libpng reports errors by jumping back here; nothing below owns resources needing unwinding
    // besides those released in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "Cannot write " + path + ": the PNG encoder failed";
    }
    png_init_io(png, file);
    // Eight bits per channel, RGBA, not interlaced, matching the rows built by unpremultiplyRow.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        unpremultiplyRow(data + static_cast<size_t>(y) * stride, width, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered output, so a failure here can still mean the file was not fully
    // written.
    if (std::fclose(file) != 0)
        return "Cannot write " + path + ": " + std::strerror(errno);
    return std::nullopt;
}

} // namespace zephra
