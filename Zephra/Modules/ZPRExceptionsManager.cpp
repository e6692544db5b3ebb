/*
 * Receives the script's exception reports and turns each fatal one into a ZPRFatal call; soft
 * reports, message updates and dismissals return without effect. The list-based methods pass the
 * message and stack straight to reportFatal. reportException first unpacks a structured report:
 * ZPRStackFramesFromReport normalizes its stack, and any non-null extra data is turned into JSON
 * text. ZPRUnhandledScriptExceptionError builds the error that ZPRFatal receives, so every fatal
 * path produces the same description, stack key and extra-data key.
 */
#include "Zephra/Modules/ZPRExceptionsManager.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Conversions/ZPRJSONStringify.h"
#include "Zephra/Base/Logging/ZPRAssert.h"

namespace zephra {

namespace {

// The single path that every fatal report takes. Because it is declared noreturn, it may only
// leave by ending the process or by throwing, as the test's fatal handler does.
[[noreturn]] void reportFatal(const std::optional<std::string>& message, const std::optional<std::vector<dynamic>>& stack,
    const std::optional<std::string>& extraDataJSON)
{
    ZPRFatal(ZPRUnhandledScriptExceptionError(message, stack, extraDataJSON));
}

} // namespace

// Each entry binds a member to a script-side selector string. The script name is the selector's
// first word, and the test checks that all six exports come out in this order as async methods.
std::vector<ZPRExportedMethod> ZPRExceptionsManager::exportedMethods()
{
    using M = ZPRExceptionsManager;
    return {
        ZPRExport<&M::reportSoftException,
            "reportSoftException : (NSString *)message stack : (NSArray<NSDictionary *> *)stack exceptionId : (double)exceptionId">(),
        ZPRExport<&M::reportFatalException,
            "reportFatalException : (NSString *)message stack : (NSArray<NSDictionary *> *)stack exceptionId : (double)exceptionId">(),
        ZPRExport<&M::updateExceptionMessage,
            "updateExceptionMessage : (NSString *)message stack : (NSArray<NSDictionary *> *)stack exceptionId : (double)exceptionId">(),
        ZPRExport<&M::reportUnhandledException, "reportUnhandledException : (NSString *)message stack : (NSArray<NSDictionary *> *)stack">(),
        ZPRExport<&M::dismissRedbox, "dismissRedbox">(),
        ZPRExport<&M::reportException, "reportException : (JS::NativeExceptionsManager::ExceptionData &)data">(),
    };
}

// There is no error box to show a soft exception in, and nothing else wants it.
void ZPRExceptionsManager::reportSoftException(std::optional<std::string>, std::optional<std::vector<dynamic>>, double) { }

// The exception id is ignored, and no extra data is passed, so the error never carries
// ZPRJSExtraDataKey on this path.
void ZPRExceptionsManager::reportFatalException(std::optional<std::string> message, std::optional<std::vector<dynamic>> stack, double)
{
    reportFatal(message, stack, std::nullopt);
}

// Only an error box would show the updated text.
void ZPRExceptionsManager::updateExceptionMessage(std::optional<std::string>, std::optional<std::vector<dynamic>>, double) { }

// An unhandled exception has no id. The -1 only fills the parameter, which reportFatalException
// ignores.
void ZPRExceptionsManager::reportUnhandledException(std::optional<std::string> message, std::optional<std::vector<dynamic>> stack)
{
    reportFatalException(std::move(message), std::move(stack), -1);
}

// There is nothing to dismiss, because no error box is ever shown.
void ZPRExceptionsManager::dismissRedbox() { }

void ZPRExceptionsManager::reportException(const JS::NativeExceptionsManager::ExceptionData& data)
{
    const dynamic& report = data.value();
    std::optional<std::string> message = ZPRConvert::NSString(report.getDefault("message"));
    // The exception id is read as the script sent it and has no use here.
    std::vector<dynamic> stack = ZPRStackFramesFromReport(report.getDefault("stack"));
    // A null "extraData" carries nothing, so it counts as absent.
    const dynamic* extraData = report.get_ptr("extraData");
    // Worked examples: extraData {"k": [1, "two"]} becomes the text {"k":[1,"two"]}, and a bare
    // "note" becomes "note" with its quotes kept, as the tests check.
    std::optional<std::string> extraDataJSON = extraData && !extraData->isNull() ? ZPRJSONStringify(extraData) : std::nullopt;
    // A report without an "isFatal" entry reads as null here, and the tests show it is dropped
    // just like false.
    if (ZPRConvert::BOOL(report.getDefault("isFatal")))
        reportFatal(message, stack, extraDataJSON);
}

// The description key is always set. The stack key is set whenever a stack is given, so an empty
// stack still adds an empty list. The extra-data key is set only when JSON text is passed.
Error ZPRUnhandledScriptExceptionError(const std::optional<std::string>& message, const std::optional<std::vector<dynamic>>& stack,
    const std::optional<std::string>& extraDataJSON)
{
    // A report without a message still gets a description.
    dynamic userInfo = dynamic::object(std::string(kLocalizedDescriptionKey), "Unhandled JS Exception: " + message.value_or(""));
    if (stack) {
        dynamic frames = dynamic::array();
        for (const dynamic& frame : *stack)
            frames.push_back(frame);
        userInfo.insert(ZPRJSStackTraceKey, std::move(frames));
    }
    if (extraDataJSON)
        userInfo.insert(ZPRJSExtraDataKey, *extraDataJSON);
    // Every unhandled script exception uses code 0 in ZPRErrorDomain.
    return Error(ZPRErrorDomain, 0, std::move(userInfo));
}

// Each frame is rebuilt from scratch, so only the five known keys survive, each converted to a
// number, text or bool, and unknown keys such as "other" are dropped. An element that is not an
// object yields an empty frame instead of being skipped, so three elements always give three
// frames.
std::vector<dynamic> ZPRStackFramesFromReport(const dynamic& stack)
{
    std::vector<dynamic> frames;
    if (!stack.isArray())
        return frames;
    for (const dynamic& element : stack.getArray()) {
        dynamic frame = dynamic::object();
        // A missing or null entry is skipped, and so is a value the conversion rejects. A frame
        // therefore never holds a null.
        auto copyNumber = [&](const char* key) {
            const dynamic* value = element.get_ptr(key);
            if (!value || value->isNull())
                return;
            if (std::optional<double> number = ZPRConvert::NSNumber(*value))
                frame.insert(key, *number);
        };
        auto copyText = [&](const char* key) {
            const dynamic* value = element.get_ptr(key);
            if (!value || value->isNull())
                return;
            if (std::optional<std::string> text = ZPRConvert::NSString(*value))
                frame.insert(key, *text);
        };
        copyNumber("column");
        copyText("file");
        copyNumber("lineNumber");
        copyText("methodName");
        // "collapse" is kept as a bool even when it is false, as the first frame in the test
        // shows.
        if (const dynamic* collapse = element.get_ptr("collapse"); collapse && !collapse->isNull())
            frame.insert("collapse", ZPRConvert::BOOL(*collapse));
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace zephra
