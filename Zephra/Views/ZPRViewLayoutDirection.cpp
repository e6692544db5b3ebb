/*
 * Maps the shared i18n setting onto the border enum: Swap when that setting swaps left and right,
 * Keep otherwise.
 */
#include "Zephra/Views/ZPRViewLayoutDirection.h"

#include "Zephra/Views/ZPRI18nUtil.h"

namespace zephra {

ZPRLeftAndRightInRTL ZPRCurrentLeftAndRightInRTL()
{
    return ZPRI18nUtil::sharedInstance().doLeftAndRightSwapInRTL() ? ZPRLeftAndRightInRTL::Swap : ZPRLeftAndRightInRTL::Keep;
}

} // namespace zephra
