#include "Zephra/Base/Conversions/ZPRCxxConvert.h"

namespace zephra {

void ZPRRegisterEngineTypedArguments()
{
    using namespace JS;
    ZPRRegisterTypedArgument<NativeWebSocketModule::SpecConnectOptions>("JS_NativeWebSocketModule_SpecConnectOptions:");
    ZPRRegisterTypedArgument<NativeShareModule::SpecShareContent>("JS_NativeShareModule_SpecShareContent:");
    ZPRRegisterTypedArgument<NativePushNotificationManagerIOS::Notification>("JS_NativePushNotificationManagerIOS_Notification:");
    ZPRRegisterTypedArgument<NativePushNotificationManagerIOS::SpecRequestPermissionsPermission>(
        "JS_NativePushNotificationManagerIOS_SpecRequestPermissionsPermission:");
    ZPRRegisterTypedArgument<NativeNetworkingIOS::SpecSendRequestQuery>("JS_NativeNetworkingIOS_SpecSendRequestQuery:");
    ZPRRegisterTypedArgument<NativeImageEditor::Options>("JS_NativeImageEditor_Options:");
    ZPRRegisterTypedArgument<NativeImageEditor::OptionsDisplaySize>("JS_NativeImageEditor_OptionsDisplaySize:");
    ZPRRegisterTypedArgument<NativeImageEditor::OptionsSize>("JS_NativeImageEditor_OptionsSize:");
    ZPRRegisterTypedArgument<NativeImageEditor::OptionsOffset>("JS_NativeImageEditor_OptionsOffset:");
    ZPRRegisterTypedArgument<NativeFrameRateLogger::SpecSetGlobalOptionsOptions>("JS_NativeFrameRateLogger_SpecSetGlobalOptionsOptions:");
    ZPRRegisterTypedArgument<NativeExceptionsManager::ExceptionData>("JS_NativeExceptionsManager_ExceptionData:");
    ZPRRegisterTypedArgument<NativeExceptionsManager::StackFrame>("JS_NativeExceptionsManager_StackFrame:");
    ZPRRegisterTypedArgument<NativeAnimatedTurboModule::EventMapping>("JS_NativeAnimatedTurboModule_EventMapping:");
    ZPRRegisterTypedArgument<NativeAnimatedModule::EventMapping>("JS_NativeAnimatedModule_EventMapping:");
    ZPRRegisterTypedArgument<NativeAlertManager::Args>("JS_NativeAlertManager_Args:");
    ZPRRegisterTypedArgument<NativeActionSheetManager::SpecShowShareActionSheetWithOptionsOptions>(
        "JS_NativeActionSheetManager_SpecShowShareActionSheetWithOptionsOptions:");
    ZPRRegisterTypedArgument<NativeActionSheetManager::SpecShowActionSheetWithOptionsOptions>(
        "JS_NativeActionSheetManager_SpecShowActionSheetWithOptionsOptions:");
    ZPRRegisterTypedArgument<NativeAccessibilityManager::SpecAnnounceForAccessibilityWithOptionsOptions>(
        "JS_NativeAccessibilityManager_SpecAnnounceForAccessibilityWithOptionsOptions:");
    ZPRRegisterTypedArgument<NativeAccessibilityManager::SpecSetAccessibilityContentSizeMultipliersJSMultipliers>(
        "JS_NativeAccessibilityManager_SpecSetAccessibilityContentSizeMultipliersJSMultipliers:");
}

} // namespace zephra
