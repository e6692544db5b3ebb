/*
 * Tests readXwd against dumps built in memory by dump. One test reads a two-pixel true-colour
 * image in both byte orders, and the other checks that empty, wrong-version and truncated input
 * come back as an error string.
 */
#include "tests/host/XwdImage.h"

#include <gtest/gtest.h>

namespace zephra::testing_support {
namespace {

// A dump of width x 1 pixels of 32 bits: header with a window name, no colour table.
std::string dump(uint32_t byteOrder, const std::vector<uint32_t>& rgb, uint32_t version = 7)
{
    const std::string name = "win";
    // header_size counts the 25 words plus the name and its terminating NUL, so the pixels start
    // right after the name: 100 + 3 + 1 = 104.
    uint32_t headerSize = 25 * 4 + uint32_t(name.size()) + 1;
    uint32_t fields[25] = {};
    fields[0] = headerSize;
    fields[1] = version;
    fields[2] = 2; // ZPixmap
    fields[3] = 24;
    fields[4] = uint32_t(rgb.size());
    fields[5] = 1;
    fields[7] = byteOrder;
    fields[11] = 32;
    // Each row is exactly width × 4 bytes, with no padding.
    fields[12] = uint32_t(rgb.size()) * 4;
    // These masks match the 0xRRGGBB layout of the test pixels, so channel returns each byte
    // unchanged.
    fields[14] = 0xFF0000;
    fields[15] = 0x00FF00;
    fields[16] = 0x0000FF;
    std::string bytes;
    auto put = [&](uint32_t word, bool bigEndian) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(bigEndian ? word >> (24 - 8 * i) : word >> (8 * i)));
    };
    // The header words are always big-endian; only the pixels follow the byteOrder field.
    for (uint32_t field : fields)
        put(field, true);
    bytes += name;
    bytes.push_back('\0');
    for (uint32_t pixel : rgb)
        put(pixel, byteOrder == 1);
    return bytes;
}

TEST(XwdImage, ReadsTrueColourPixelsInEitherByteOrder)
{
    for (uint32_t byteOrder : { 0u, 1u }) {
        SCOPED_TRACE(byteOrder);
        auto read = readXwd(dump(byteOrder, { 0x2E7D32, 0xC62828 }));
        ASSERT_TRUE(std::holds_alternative<XwdImage>(read)) << std::get<std::string>(read);
        const XwdImage& image = std::get<XwdImage>(read);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.pixelAt(0, 0), 0xFF2E7D32u);
        EXPECT_EQ(image.pixelAt(1, 0), 0xFFC62828u);
    }
}

TEST(XwdImage, RefusesWhatItCannotRead)
{
    // Dropping the last byte makes the pixel block one byte longer than what is left, so readXwd
    // reports it as cut short.
    std::string good = dump(0, { 1, 2 });
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "empty", "" },
        { "other version", dump(0, { 1, 2 }, 6) },
        { "cut short", good.substr(0, good.size() - 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::holds_alternative<std::string>(readXwd(c.bytes)));
    }
}

} // namespace
} // namespace zephra::testing_support
