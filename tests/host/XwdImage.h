#pragma once

// Reads the X window dump format (what xwd writes): enough of it for true-colour ZPixmap images,
// which is what a 24- or 32-bit display gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zephra::testing_support {

struct XwdImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xFFRRGGBB, rows top to bottom.

    uint32_t pixelAt(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The image in the bytes, or why it cannot be read.
std::variant<XwdImage, std::string> readXwd(std::string_view bytes);

} // namespace zephra::testing_support
