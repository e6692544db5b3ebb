/*
 * Adds the event dispatcher and then the timers module to the process-wide module class list.
 */
#include "Zephra/CoreModules/ZPRCoreModules.h"

#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/CoreModules/ZPRTiming.h"

namespace zephra {

void ZPRRegisterCoreModuleClasses()
{
    ZPRAddModuleClass<ZPREventDispatcher>();
    ZPRAddModuleClass<ZPRTiming>();
}

} // namespace zephra
