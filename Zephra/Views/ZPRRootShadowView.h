#pragma once

// The shadow root of a root content view: lays its tree out within a minimum and an available
// size, in the base direction it took from the right-to-left settings when it was made.
//
// Threading: shadow queue only.

#include "Zephra/Views/ZPRShadowView.h"

#include <limits>

namespace zephra {

class ZPRRootShadowView : public ZPRShadowView {
public:
    ZPRRootShadowView();

    // Lays the tree out; every shadow view whose metrics changed joins `affected`.
    void layoutWithAffectedShadowViews(ZPRWeakShadowViewSet& affected);

    CGSize minimumSize() const { return m_minimumSize; }
    void setMinimumSize(CGSize size) { m_minimumSize = size; }
    // Infinite components mean no limit.
    CGSize availableSize() const { return m_availableSize; }
    void setAvailableSize(CGSize size) { m_availableSize = size; }
    YGDirection baseDirection() const { return m_baseDirection; }
    void setBaseDirection(YGDirection direction) { m_baseDirection = direction; }

protected:
    const char* className() const override { return "ZPRRootShadowView"; }

private:
    YGDirection m_baseDirection;
    CGSize m_minimumSize { 0, 0 };
    CGSize m_availableSize { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };
};

} // namespace zephra
