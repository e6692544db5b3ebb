/*
 * Adds the exceptions module to the registered module classes; it must run once, before the first
 * bridge starts.
 */
#include "Zephra/Modules/ZPRModules.h"

#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Modules/ZPRExceptionsManager.h"

namespace zephra {

void ZPRRegisterModulesFolderClasses()
{
    ZPRAddModuleClass<ZPRExceptionsManager>();
}

} // namespace zephra
