/*
 * DrawingContents stores its arguments as given. BitmapContents keeps its default empty state, 0
 * by 0 at scale 1 with no pixels, unless every argument passes validation.
 */
#include "platform/ui/DrawingContents.h"

#include <cmath>

namespace zephra {

DrawingContents::DrawingContents(CGSize size, double scale, bool opaque, std::optional<UIEdgeInsets> capInsets,
    std::vector<DrawingStep> steps)
    : m_size(size)
    , m_scale(scale)
    , m_opaque(opaque)
    , m_capInsets(capInsets)
    , m_steps(std::move(steps))
{
}

BitmapContents::BitmapContents(int width, int height, double scale, std::vector<uint32_t> pixels)
{
    // size_t multiplication keeps width times height from overflowing int, and the scale must be
    // finite and positive because size() divides by it.
    bool valid = width > 0 && height > 0 && std::isfinite(scale) && scale > 0
        && pixels.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!valid)
        return;
    m_width = width;
    m_height = height;
    m_scale = scale;
    m_pixels = std::move(pixels);
}

} // namespace zephra
