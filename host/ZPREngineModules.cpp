#include "host/ZPREngineModules.h"

#include "Libraries/Network/ZPRDataRequestHandler.h"
#include "Libraries/Network/ZPRFileRequestHandler.h"
#include "Libraries/Network/ZPRHTTPRequestHandler.h"
#include "Libraries/Network/ZPRNetworking.h"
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
        ZPRAddModuleClass<ZPRNetworking>();
        ZPRAddModuleClass<ZPRHTTPRequestHandler>();
        ZPRAddModuleClass<ZPRDataRequestHandler>();
        ZPRAddModuleClass<ZPRFileRequestHandler>();
    });
}

} // namespace zephra
