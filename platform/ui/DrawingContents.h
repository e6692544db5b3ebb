#pragma once

// Layer contents described as vector drawing steps (fills, ring clips and strokes) on a canvas of
// a given size, and contents given as pixels. The painter replays the steps at paint time, so a
// drawing costs the same memory whatever the size it is stretched to.
//
// Threading: immutable once made; any thread.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/LayerContents.h"
#include "platform/ui/Path.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace zephra {

// Fills the path (non-zero rule) with the colour.
struct DrawingFill {
    Path path;
    ZPRRGBA color;
    friend bool operator==(const DrawingFill&, const DrawingFill&) = default;
};
// Restricts later steps to the ring between the two outlines (even-odd rule).
struct DrawingClip {
    Path outer;
    Path inner;
    friend bool operator==(const DrawingClip&, const DrawingClip&) = default;
};
// Strokes the path centred on it; an empty dash pattern draws a continuous line.
struct DrawingStroke {
    Path path;
    double width = 0;
    ZPRRGBA color;
    std::vector<double> dashPattern;
    friend bool operator==(const DrawingStroke&, const DrawingStroke&) = default;
};
using DrawingStep = std::variant<DrawingFill, DrawingClip, DrawingStroke>;

// Drawing steps on a canvas of size points meant for scale pixels per point. With cap insets, the
// part between the caps stretches and the caps keep their size.
class DrawingContents : public LayerContents {
public:
    DrawingContents(CGSize size, double scale, bool opaque, std::optional<UIEdgeInsets> capInsets, std::vector<DrawingStep> steps);

    CGSize size() const override { return m_size; }
    double scale() const { return m_scale; }
    bool isOpaque() const { return m_opaque; }
    const std::optional<UIEdgeInsets>& capInsets() const { return m_capInsets; }
    const std::vector<DrawingStep>& steps() const { return m_steps; }

    friend bool operator==(const DrawingContents&, const DrawingContents&) = default;

private:
    CGSize m_size;
    double m_scale = 1;
    bool m_opaque = false;
    std::optional<UIEdgeInsets> m_capInsets;
    std::vector<DrawingStep> m_steps;
};

// Pixels: premultiplied 32-bit ARGB in native byte order, row after row without padding.
class BitmapContents : public LayerContents {
public:
    // Pixels must hold width * height values; a shorter buffer makes an empty bitmap.
    BitmapContents(int width, int height, double scale, std::vector<uint32_t> pixels);

    CGSize size() const override { return { m_width / m_scale, m_height / m_scale }; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }
    const std::vector<uint32_t>& pixels() const { return m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    double m_scale = 1;
    std::vector<uint32_t> m_pixels;
};

} // namespace zephra
