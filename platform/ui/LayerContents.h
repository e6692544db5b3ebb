#pragma once

// What a layer shows inside its bounds besides its background and border: an opaque record the
// painter knows how to draw (an image, a border drawing, text). The layer only holds and compares it.

#include "platform/graphics/Geometry.h"

namespace zephra {

class LayerContents {
public:
    virtual ~LayerContents() = default;
    // The size of the drawing in points; the layer stretches it to its bounds through its
    // contents center.
    virtual CGSize size() const = 0;
};

} // namespace zephra
