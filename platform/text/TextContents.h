#pragma once

// Layer contents that draw a laid-out text: what a text view puts in its layer. The painter calls
// draw() with the layer's bounds; the text is drawn with the content frame's origin moved into
// those bounds.
//
// Threading: made on any thread; drawn on the main thread. The storage is shared with whoever made
// the contents and must not change while they are shown.

#include "platform/graphics/Geometry.h"
#include "platform/text/TextStorage.h"
#include "platform/ui/SelfDrawingContents.h"

#include <memory>

namespace zephra {

class TextContents : public SelfDrawingContents {
public:
    TextContents(std::shared_ptr<const TextStorage> storage, CGRect contentFrame, CGSize size);

    CGSize size() const override { return m_size; }
    void draw(cairo_t* cr, const CGRect& bounds) const override;

    const std::shared_ptr<const TextStorage>& storage() const { return m_storage; }
    const CGRect& contentFrame() const { return m_contentFrame; }

private:
    std::shared_ptr<const TextStorage> m_storage;
    CGRect m_contentFrame;
    CGSize m_size;
};

} // namespace zephra
