#include "host/ZPREngineModules.h"

#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/CoreModules/ZPRCoreModules.h"
#include "Zephra/Modules/ZPRModules.h"
#include "storage/ZPRAsyncLocalStorage.h"

#include <mutex>

namespace zephra {

void ZPRRegisterEngineModuleClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ZPRRegisterCoreModuleClasses();
        ZPRRegisterModulesFolderClasses();
        ZPRAddModuleClass<ZPRAsyncLocalStorage>();
    });
}

} // namespace zephra
