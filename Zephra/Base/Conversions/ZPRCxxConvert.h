#pragma once

// The typed argument structures of module methods, and their conversions. Each structure is a
// typed view of the dictionary the script passed; the module that uses one adds the accessors
// for the keys it reads. The conversions are registered as "JS_" followed by the qualified name
// with every "::" replaced by "_" ("JS_NativeAlertManager_Args:"), each making a new structure
// that holds the value, owned by a ZPRManagedPointer.
//
// Threading: plain values.

#include "Zephra/Base/Conversions/ZPRManagedPointer.h"

// The engine's typed argument structures, each as (module, structure): the one list from which
// the structures are declared here and their conversions registered in ZPRCxxConvert.cpp.
#define ZPR_ENGINE_TYPED_ARGUMENTS(X)                                             \
    X(NativeWebSocketModule, SpecConnectOptions)                                  \
    X(NativeShareModule, SpecShareContent)                                        \
    X(NativePushNotificationManagerIOS, Notification)                             \
    X(NativePushNotificationManagerIOS, SpecRequestPermissionsPermission)         \
    X(NativeNetworkingIOS, SpecSendRequestQuery)                                  \
    X(NativeImageEditor, Options)                                                 \
    X(NativeImageEditor, OptionsDisplaySize)                                      \
    X(NativeImageEditor, OptionsSize)                                             \
    X(NativeImageEditor, OptionsOffset)                                           \
    X(NativeFrameRateLogger, SpecSetGlobalOptionsOptions)                         \
    X(NativeExceptionsManager, ExceptionData)                                     \
    X(NativeExceptionsManager, StackFrame)                                        \
    X(NativeAnimatedTurboModule, EventMapping)                                    \
    X(NativeAnimatedModule, EventMapping)                                         \
    X(NativeAlertManager, Args)                                                   \
    X(NativeActionSheetManager, SpecShowShareActionSheetWithOptionsOptions)       \
    X(NativeActionSheetManager, SpecShowActionSheetWithOptionsOptions)            \
    X(NativeAccessibilityManager, SpecAnnounceForAccessibilityWithOptionsOptions) \
    X(NativeAccessibilityManager, SpecSetAccessibilityContentSizeMultipliersJSMultipliers)

namespace zephra::JS {

#define ZPR_DECLARE_TYPED_ARGUMENT(Module, Name)  \
    namespace Module {                            \
    struct Name : ZPRTypedArgument {              \
        using ZPRTypedArgument::ZPRTypedArgument; \
    };                                            \
    }

ZPR_ENGINE_TYPED_ARGUMENTS(ZPR_DECLARE_TYPED_ARGUMENT)

#undef ZPR_DECLARE_TYPED_ARGUMENT

} // namespace zephra::JS

namespace zephra {

// Registers the conversion of a typed argument structure under its "JS_..." name. Later parts
// that add structures call it with their own.
template <typename Structure>
void ZPRRegisterTypedArgument(std::string name);

// Registers the structures of ZPR_ENGINE_TYPED_ARGUMENTS (done with the engine's own conversions).
void ZPRRegisterEngineTypedArguments();

} // namespace zephra

#include "Zephra/Base/Conversions/ZPRConverter.h"

namespace zephra {

template <typename Structure>
void ZPRRegisterTypedArgument(std::string name)
{
    ZPRRegisterConverter(std::move(name), ZPRConverter::make<ZPRManagedPointer>(std::function<ZPRManagedPointer(const dynamic&)>([](const dynamic& value) { return ZPRManagedPointer(std::make_shared<Structure>(value)); })));
}

} // namespace zephra
