/*
 * Keeps shared text storage with a content frame and size; drawing moves the storage's origin by
 * the frame within the bounds, and null storage draws nothing.
 */
#include "platform/text/TextContents.h"

namespace zephra {

TextContents::TextContents(std::shared_ptr<const TextStorage> storage, CGRect contentFrame, CGSize size)
    : m_storage(std::move(storage))
    , m_contentFrame(contentFrame)
    , m_size(size)
{
}

void TextContents::draw(cairo_t* cr, const CGRect& bounds) const
{
    if (m_storage)
        m_storage->draw(cr, { bounds.x + m_contentFrame.x, bounds.y + m_contentFrame.y });
}

} // namespace zephra
