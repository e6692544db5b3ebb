#pragma once

// Layer contents that know how to draw themselves (text, for one), for the kinds the painter has
// no drawing of its own for. The painter calls draw() with the layer's bounds at the layer's
// opacity already applied; the contents draw in points, in the layer's coordinates, and leave
// the context's state as they found it.

#include "platform/graphics/Geometry.h"
#include "platform/ui/LayerContents.h"

typedef struct _cairo cairo_t;

namespace zephra {

class SelfDrawingContents : public LayerContents {
public:
    virtual void draw(cairo_t* cr, const CGRect& bounds) const = 0;
};

} // namespace zephra
