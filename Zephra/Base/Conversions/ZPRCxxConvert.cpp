#include "Zephra/Base/Conversions/ZPRCxxConvert.h"

namespace zephra {

void ZPRRegisterEngineTypedArguments()
{
    // The name is the qualified name with each "::" as "_": JS::NativeAlertManager::Args is
    // "JS_NativeAlertManager_Args:".
#define ZPR_REGISTER_TYPED_ARGUMENT(Module, Name) ZPRRegisterTypedArgument<JS::Module::Name>("JS_" #Module "_" #Name ":");
    ZPR_ENGINE_TYPED_ARGUMENTS(ZPR_REGISTER_TYPED_ARGUMENT)
#undef ZPR_REGISTER_TYPED_ARGUMENT
}

} // namespace zephra
