/*
 * Acts as the root shadow node of a surface. It stretches to fill its parent with flex 1, lays
 * itself out inside a stored minimum and maximum size in a stored base direction, and reports
 * three milestones to a weakly held delegate. Inserting the first child sets the rendered flag
 * once. The first layout after that sets the laid-out flag once. Each layout whose frame size
 * differs from the last recorded one updates the intrinsic size. When the delegate is gone a
 * milestone is skipped, and its flag is still set, so a delegate attached later never hears of it.
 */
#include "Zephra/Views/ZPRSurfaceRootShadowView.h"

#include "Zephra/Views/ZPRI18nUtil.h"

namespace zephra {

// The direction is read once from the shared i18n setting; after construction only
// setBaseDirection changes it.
ZPRSurfaceRootShadowView::ZPRSurfaceRootShadowView()
    : m_baseDirection(ZPRI18nUtil::sharedInstance().isRTL() ? YGDirection::RTL : YGDirection::LTR)
{
    setViewName("ZPRSurfaceRootView");
    setAlignSelf(YGAlign::Stretch);
    setFlex(1);
}

void ZPRSurfaceRootShadowView::insertZephraSubview(const std::shared_ptr<ZPRShadowView>& subview, size_t atIndex)
{
    ZPRShadowView::insertZephraSubview(subview, atIndex);
    if (m_isRendered)
        return;
    m_isRendered = true;
    if (auto delegate = m_delegate.lock())
        delegate->rootShadowViewDidStartRendering(*this);
}

void ZPRSurfaceRootShadowView::setMinimumSize(CGSize minimumSize, CGSize maximumSize)
{
    if (minimumSize == m_minimumSize && maximumSize == m_maximumSize)
        return;
    m_minimumSize = minimumSize;
    m_maximumSize = maximumSize;
}

void ZPRSurfaceRootShadowView::layoutWithAffectedShadowViews(ZPRWeakShadowViewSet& affected)
{
    ZPRWeakShadowViewSet other;
    // Views that layout touches are gathered into the caller's set; the second set is local and is
    // discarded on return.
    ZPRLayoutContext context { {}, &affected, &other };
    ZPRLayoutDirection direction = m_baseDirection == YGDirection::RTL ? ZPRLayoutDirection::RightToLeft : ZPRLayoutDirection::LeftToRight;
    layoutWithMinimumSize(m_minimumSize, m_maximumSize, direction, context);

    CGSize laidOutSize { layoutMetrics().frame.width, layoutMetrics().frame.height };
    auto delegate = m_delegate.lock();
    if (laidOutSize != m_intrinsicSize) {
        m_intrinsicSize = laidOutSize;
        if (delegate)
            delegate->rootShadowViewDidChangeIntrinsicSize(*this, laidOutSize);
    }
    // A layout that runs before any child was inserted does not count as the first layout.
    if (m_isRendered && !m_isLaidOut) {
        m_isLaidOut = true;
        if (delegate)
            delegate->rootShadowViewDidStartLayingOut(*this);
    }
}

} // namespace zephra
