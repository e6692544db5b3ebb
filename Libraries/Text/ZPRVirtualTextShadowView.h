#pragma once

// A nested styled run inside a text. Its layout flag keeps a change from climbing the text tree
// more than once between two flattenings.
//
// Threading: shadow queue only.

#include "Libraries/Text/ZPRBaseTextShadowView.h"

namespace zephra {

class ZPRVirtualTextShadowView : public ZPRBaseTextShadowView {
public:
    // Drops the cached string and, the first time since the last flattening, dirties the parent.
    void dirtyLayout() override;
    void clearLayout() override { m_isLayoutDirty = false; }

protected:
    const char* className() const override { return "ZPRVirtualTextShadowView"; }

private:
    bool m_isLayoutDirty = false;
};

} // namespace zephra
