/*
 * Lays out the shadow tree of a root content view within its minimum and available sizes, in a
 * base direction read from the right-to-left setting when the view is constructed.
 */
#include "Zephra/Views/ZPRRootShadowView.h"

#include "Zephra/Views/ZPRI18nUtil.h"

namespace zephra {

ZPRRootShadowView::ZPRRootShadowView()
    : m_baseDirection(ZPRI18nUtil::sharedInstance().isRTL() ? YGDirection::RTL : YGDirection::LTR)
{
}

void ZPRRootShadowView::layoutWithAffectedShadowViews(ZPRWeakShadowViewSet& affected)
{
    ZPRWeakShadowViewSet other;
    ZPRLayoutContext context { {}, &affected, &other };
    ZPRLayoutDirection direction = m_baseDirection == YGDirection::RTL ? ZPRLayoutDirection::RightToLeft : ZPRLayoutDirection::LeftToRight;
    layoutWithMinimumSize(m_minimumSize, m_availableSize, direction, context);
}

} // namespace zephra
