#include "Zephra/Views/ZPRViewLayoutDirection.h"

#include "platform/foundation/Preferences.h"
#include "storage/StorageLocation.h"

namespace zephra {

ZPRLeftAndRightInRTL ZPRCurrentLeftAndRightInRTL()
{
    static Preferences& preferences = Preferences::standard(StorageLocation::standard().bundleIdentifier);
    dynamic value = preferences.value("ZPRI18nUtil_makeRTLFlipLeftAndRightStyles");
    bool swap = value.isBool() ? value.getBool() : true;
    return swap ? ZPRLeftAndRightInRTL::Swap : ZPRLeftAndRightInRTL::Keep;
}

} // namespace zephra
