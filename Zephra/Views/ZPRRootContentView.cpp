#include "Zephra/Views/ZPRRootContentView.h"

namespace zephra {

ZPRRootContentView::ZPRRootContentView(CGRect frame, int64_t rootTag)
    : ZPRView(frame)
    , m_availableSize { frame.width, frame.height }
{
    setZephraTag(*this, rootTag);
}

} // namespace zephra
