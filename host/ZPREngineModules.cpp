#include "host/ZPREngineModules.h"

#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/CoreModules/ZPRCoreModules.h"
#include "Zephra/Modules/ZPRModules.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "storage/ZPRAsyncLocalStorage.h"

#include <mutex>

namespace zephra {

void ZPRRegisterEngineModuleClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ZPRRegisterCoreModuleClasses();
        ZPRRegisterModulesFolderClasses();
        ZPRAddModuleClass<ZPRUIManager>();
        // View managers: the UI manager makes a component for each.
        ZPRAddViewManagerClass<ZPRViewManager>();
        ZPRAddModuleClass<ZPRAsyncLocalStorage>();
    });
}

} // namespace zephra
