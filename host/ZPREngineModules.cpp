/*
 * Registers the engine host's module classes once per process: the core and Modules-folder sets,
 * the UI manager, the view managers it makes components for, local storage, networking and its
 * data, file and HTTP request handlers.
 */
#include "host/ZPREngineModules.h"

#include "Libraries/Network/ZPRDataRequestHandler.h"
#include "Libraries/Network/ZPRFileRequestHandler.h"
#include "Libraries/Network/ZPRHTTPRequestHandler.h"
#include "Libraries/Network/ZPRNetworking.h"
#include "Libraries/Text/ZPRTextViewManagers.h"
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
    // std::call_once makes repeated or concurrent calls register only once; if a registration
    // throws, the flag stays unset and a later call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        ZPRRegisterCoreModuleClasses();
        ZPRRegisterModulesFolderClasses();
        ZPRAddModuleClass<ZPRUIManager>();
        // View managers: the UI manager makes a component for each.
        ZPRAddViewManagerClass<ZPRViewManager>();
        ZPRAddTextViewManagerClasses();
        ZPRAddModuleClass<ZPRAsyncLocalStorage>();
        ZPRAddModuleClass<ZPRNetworking>();
        ZPRAddModuleClass<ZPRHTTPRequestHandler>();
        ZPRAddModuleClass<ZPRDataRequestHandler>();
        ZPRAddModuleClass<ZPRFileRequestHandler>();
    });
}

} // namespace zephra
