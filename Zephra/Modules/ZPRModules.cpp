#include "Zephra/Modules/ZPRModules.h"

#include "Zephra/Base/ZPRModuleClass.h"
#include "Zephra/Modules/ZPRExceptionsManager.h"

namespace zephra {

void ZPRRegisterModulesFolderClasses()
{
    ZPRAddModuleClass<ZPRExceptionsManager>();
}

} // namespace zephra
