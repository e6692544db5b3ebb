/*
 * Compares the layout-relevant attributes of two runs, and supplies the 12-point system font used
 * for runs that name none.
 */
#include "platform/text/StringAttributes.h"

namespace zephra {

bool StringAttributes::affectLayoutAlike(const StringAttributes& a, const StringAttributes& b)
{
    return a.font == b.font && a.kern == b.kern && a.paragraphStyle == b.paragraphStyle && a.baselineOffset == b.baselineOffset
        && a.attachment == b.attachment;
}

Font defaultFont()
{
    return Font::systemFont(12);
}

} // namespace zephra
