/*
 * Decodes an X window dump held in memory into opaque 0xFFRRGGBB pixels. readXwd reads the 25
 * big-endian header words through bigEndianWord and checks the version, the format, the depth and
 * the sizes. It then skips the header and the colour table to reach the pixel rows, builds each
 * pixel from its bytes in the file's byte order, and maps it through the header's red, green and
 * blue masks with channel. Each rejection returns a reason in text instead of an image.
 */
#include "tests/host/XwdImage.h"

#include <bit>

namespace zephra::testing_support {

namespace {

// The header is 25 big-endian 32-bit words, then the window's name up to header_size.
enum HeaderField {
    kHeaderSize = 0,
    kFileVersion = 1,
    kPixmapFormat = 2,
    kPixmapWidth = 4,
    kPixmapHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColourCount = 19,
    // Only the listed word indices are read; kFieldCount is both the number of words read and the
    // shortest header accepted, in words.
    kFieldCount = 25,
};
constexpr uint32_t kZPixmap = 2;
// Colour-table entries are never read, only skipped: each takes 12 bytes between the header and
// the pixels.
constexpr uint32_t kColourEntrySize = 12;

// The caller must ensure that offset + 4 lies within bytes; readXwd checks this for all 25 words
// before reading any.
uint32_t bigEndianWord(std::string_view bytes, size_t offset)
{
    auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[offset + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The mask's bits of the value, scaled to 8 bits.
uint32_t channel(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = std::countr_zero(mask);
    int width = std::popcount(mask);
    uint32_t component = (value & mask) >> shift;
    // Example: mask 0xF800 has shift 11 and width 5, so value 0xF800 gives component 31, shifted
    // left 3 to 248; an 8-bit mask such as 0xFF0000 passes its byte through unchanged, and wider
    // masks keep their top 8 bits.
    return width >= 8 ? component >> (width - 8) : component << (8 - width);
}

} // namespace

std::variant<XwdImage, std::string> readXwd(std::string_view bytes)
{
    if (bytes.size() < kFieldCount * 4)
        return std::string("too short for a header");
    uint32_t field[kFieldCount];
    for (size_t i = 0; i < kFieldCount; ++i)
        field[i] = bigEndianWord(bytes, i * 4);
    if (field[kFileVersion] != 7)
        return "file version " + std::to_string(field[kFileVersion]) + ", not 7";
    if (field[kPixmapFormat] != kZPixmap)
        return std::string("not a ZPixmap");
    uint32_t bitsPerPixel = field[kBitsPerPixel];
    if (bitsPerPixel != 32 && bitsPerPixel != 24)
        return "unsupported " + std::to_string(bitsPerPixel) + " bits per pixel";
    // 64-bit arithmetic keeps colour count × 12 plus the header size from wrapping, even with
    // every word at its largest.
    uint64_t colourTable = uint64_t(field[kColourCount]) * kColourEntrySize;
    uint64_t dataStart = uint64_t(field[kHeaderSize]) + colourTable;
    uint64_t width = field[kPixmapWidth];
    uint64_t height = field[kPixmapHeight];
    uint64_t bytesPerLine = field[kBytesPerLine];
    // The 32768 cap keeps width × height and the int casts in range; a row may be padded, but
    // bytesPerLine must hold at least width whole pixels.
    if (width == 0 || height == 0 || width > 1 << 15 || height > 1 << 15 || bytesPerLine < width * (bitsPerPixel / 8))
        return std::string("unusable size");
    // Every row is bytesPerLine long and the last row reads no further than that, so once this
    // check passes no pixel read below runs past the end of bytes.
    if (dataStart + bytesPerLine * height > bytes.size())
        return std::string("pixel data cut short");

    XwdImage image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(width * height);
    // Only the value 1 means most significant byte first; any other value is read least
    // significant first.
    bool mostSignificantFirst = field[kByteOrder] == 1;
    size_t pixelBytes = bitsPerPixel / 8;
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            size_t offset = size_t(dataStart + y * bytesPerLine + x * pixelBytes);
            uint32_t value = 0;
            for (size_t i = 0; i < pixelBytes; ++i) {
                uint32_t byte = uint8_t(bytes[offset + i]);
                // Example: a 32-bit pixel stored as 00 2E 7D 32 with most significant first, or as
                // 32 7D 2E 00 with least significant first, gives 0x002E7D32 either way.
                value |= mostSignificantFirst ? byte << (8 * (pixelBytes - 1 - i)) : byte << (8 * i);
            }
            // Alpha is forced to 0xFF whatever the masks leave over.
            image.pixels[size_t(y * width + x)] = 0xFF000000 | channel(value, field[kRedMask]) << 16
                | channel(value, field[kGreenMask]) << 8 | channel(value, field[kBlueMask]);
        }
    }
    return image;
}

} // namespace zephra::testing_support
