#pragma once

// The typed argument structures of module methods, and their conversions. Each structure is a
// typed view of the dictionary the script passed; the module that uses one adds the accessors
// for the keys it reads. The conversions are registered as "JS_" followed by the qualified name
// with every "::" replaced by "_" ("JS_NativeAlertManager_Args:"), each making a new structure
// that holds the value, owned by a ZPRManagedPointer.
//
// Threading: plain values.

#include "Zephra/Base/Conversions/ZPRManagedPointer.h"

namespace zephra::JS {

#define ZPR_TYPED_ARGUMENT(Module, Name)                  \
    namespace Module {                                    \
    struct Name : ZPRTypedArgument {                      \
        using ZPRTypedArgument::ZPRTypedArgument;         \
    };                                                    \
    }

ZPR_TYPED_ARGUMENT(NativeWebSocketModule, SpecConnectOptions)
ZPR_TYPED_ARGUMENT(NativeShareModule, SpecShareContent)
ZPR_TYPED_ARGUMENT(NativePushNotificationManagerIOS, Notification)
ZPR_TYPED_ARGUMENT(NativePushNotificationManagerIOS, SpecRequestPermissionsPermission)
ZPR_TYPED_ARGUMENT(NativeNetworkingIOS, SpecSendRequestQuery)
ZPR_TYPED_ARGUMENT(NativeImageEditor, Options)
ZPR_TYPED_ARGUMENT(NativeImageEditor, OptionsDisplaySize)
ZPR_TYPED_ARGUMENT(NativeImageEditor, OptionsSize)
ZPR_TYPED_ARGUMENT(NativeImageEditor, OptionsOffset)
ZPR_TYPED_ARGUMENT(NativeFrameRateLogger, SpecSetGlobalOptionsOptions)
ZPR_TYPED_ARGUMENT(NativeExceptionsManager, ExceptionData)
ZPR_TYPED_ARGUMENT(NativeExceptionsManager, StackFrame)
ZPR_TYPED_ARGUMENT(NativeAnimatedTurboModule, EventMapping)
ZPR_TYPED_ARGUMENT(NativeAnimatedModule, EventMapping)
ZPR_TYPED_ARGUMENT(NativeAlertManager, Args)
ZPR_TYPED_ARGUMENT(NativeActionSheetManager, SpecShowShareActionSheetWithOptionsOptions)
ZPR_TYPED_ARGUMENT(NativeActionSheetManager, SpecShowActionSheetWithOptionsOptions)
ZPR_TYPED_ARGUMENT(NativeAccessibilityManager, SpecAnnounceForAccessibilityWithOptionsOptions)
ZPR_TYPED_ARGUMENT(NativeAccessibilityManager, SpecSetAccessibilityContentSizeMultipliersJSMultipliers)

#undef ZPR_TYPED_ARGUMENT

} // namespace zephra::JS

namespace zephra {

// Registers the conversion of a typed argument structure under its "JS_..." name. Later parts
// that add structures call it with their own.
template <typename Structure>
void ZPRRegisterTypedArgument(std::string name);

// Registers the engine's nineteen structures (done with the engine's own conversions).
void ZPRRegisterEngineTypedArguments();

} // namespace zephra

#include "Zephra/Base/Conversions/ZPRConverter.h"

namespace zephra {

template <typename Structure>
void ZPRRegisterTypedArgument(std::string name)
{
    ZPRRegisterConverter(std::move(name), ZPRConverter::make<ZPRManagedPointer>(std::function<ZPRManagedPointer(const dynamic&)>(
        [](const dynamic& value) { return ZPRManagedPointer(std::make_shared<Structure>(value)); })));
}

} // namespace zephra
