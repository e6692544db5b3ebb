#pragma once

// The module to which the script reports its uncaught exceptions. There is no on-screen error box:
// soft exceptions, message updates and dismiss requests are accepted and dropped, and a fatal
// exception ends the process through ZPRFatal with the script's message and stack.
//
// Threading: every method runs on the module's own serial queue; ZPRFatal ends the process there.
// Owner: the module's record on its bridge.

#include "Zephra/Base/Conversions/ZPRCxxConvert.h"
#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"
#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRExceptionsManager : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    // Called on the module's method queue.
    void reportSoftException(std::optional<std::string> message, std::optional<std::vector<dynamic>> stack, double exceptionId);
    void reportFatalException(std::optional<std::string> message, std::optional<std::vector<dynamic>> stack, double exceptionId);
    void updateExceptionMessage(std::optional<std::string> message, std::optional<std::vector<dynamic>> stack, double exceptionId);
    void reportUnhandledException(std::optional<std::string> message, std::optional<std::vector<dynamic>> stack);
    void dismissRedbox();
    // The structured report: {"message", "id", "stack", "isFatal", "extraData"}; fatal when
    // "isFatal" is true, else dropped.
    void reportException(const JS::NativeExceptionsManager::ExceptionData& data);
};

// The error a fatal script exception ends in: "Unhandled JS Exception: <message>" in
// ZPRErrorDomain, with the stack (a list of frame objects) under ZPRJSStackTraceKey when there is
// one, and the extra data's JSON text under ZPRJSExtraDataKey when there is some.
Error ZPRUnhandledScriptExceptionError(const std::optional<std::string>& message, const std::optional<std::vector<dynamic>>& stack,
    const std::optional<std::string>& extraDataJSON);

// The frames of a structured report's "stack", each holding only the entries present and non-null
// in the script's frame ("column", "file", "lineNumber", "methodName", "collapse"), converted to
// their kinds; an empty list when the stack is not a list.
std::vector<dynamic> ZPRStackFramesFromReport(const dynamic& stack);

} // namespace zephra
