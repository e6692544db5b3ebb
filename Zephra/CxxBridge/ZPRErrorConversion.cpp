/*
 * Turns exceptions into Error values in ZPRErrorDomain. ZPRRunCatchingErrors picks the conversion
 * by catch clause, and only std::exception goes on to ZPRErrorFromCxxException. That function
 * calls itself on each nested cause, so the descriptions of a chain of wrapped exceptions are
 * joined outward.
 */
#include "Zephra/CxxBridge/ZPRErrorConversion.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "ZephraCommon/jsi/jsi/jsi.h"
#include "platform/foundation/Exception.h"

#include <string>

namespace zephra {

namespace {

Error errorWithDescription(int64_t code, std::string description, dynamic userInfo = dynamic::object())
{
    // Every error carries its description under kLocalizedDescriptionKey, along with whatever
    // userInfo the caller built.
    userInfo.insert(std::string(kLocalizedDescriptionKey), std::move(description));
    return Error(ZPRErrorDomain, code, std::move(userInfo));
}

Error errorFromPlatformException(const Exception& exception)
{
    std::string trace;
    dynamic symbols = dynamic::array();
    // The frames are kept both joined and as a list; for frames "a" and "b", the trace reads
    // "a;b".
    for (auto const& symbol : exception.callStackSymbols()) {
        if (!trace.empty())
            trace += ';';
        trace += symbol;
        symbols.push_back(symbol);
    }
    dynamic userInfo = dynamic::object();
    userInfo.insert(ZPRObjCStackTraceKey, std::move(symbols));
    return errorWithDescription(0, "NSException: " + std::string(exception.what()) + "; trace: " + trace + ".", std::move(userInfo));
}

} // namespace

std::optional<Error> ZPRRunCatchingErrors(const std::function<void()>& function)
{
    try {
        function();
        return std::nullopt;
    } catch (const Exception& exception) {
        // Before std::exception, which a platform Exception also is.
        return errorFromPlatformException(exception);
    } catch (const Error&) {
        // Only the fixed text is kept; nothing from the thrown Error object carries over.
        return errorWithDescription(0, "non-std ObjC Exception");
    } catch (const std::exception& exception) {
        return ZPRErrorFromCxxException(exception);
    } catch (...) {
        return errorWithDescription(0, "non-std C++ exception");
    }
}

Error ZPRErrorFromCxxException(const std::exception& exception)
{
    std::string message = exception.what();
    dynamic userInfo = dynamic::object();
    // The script error is checked first, so its stack and prefix apply before any nested cause is
    // added.
    if (auto* scriptError = dynamic_cast<const jsi::JSError*>(&exception)) {
        userInfo.insert(ZPRJSRawStackTraceKey, scriptError->getStack());
        message = "Unhandled JS Exception: " + message;
    }
    auto* nested = dynamic_cast<const std::nested_exception*>(&exception);
    if (nested && nested->nested_ptr()) {
        try {
            // Recursion: an outer "Error calling M.f" wrapping a script error "x" gives "Error
            // calling M.f\n\nUnhandled JS Exception: x".
            nested->rethrow_nested();
        } catch (const std::exception& inner) {
            Error innerError = ZPRErrorFromCxxException(inner);
            message += "\n\n" + innerError.localizedDescription();
            // "Error calling M.f" wrapping a script error: the script stack is the inner one.
            const dynamic* innerStack = innerError.userInfo().get_ptr(ZPRJSRawStackTraceKey);
            // The outer exception's own script stack wins; the inner one only fills the gap.
            if (innerStack && !userInfo.contains(ZPRJSRawStackTraceKey))
                userInfo.insert(ZPRJSRawStackTraceKey, *innerStack);
        } catch (...) {
            // Other nested causes add nothing.
        }
    }
    return errorWithDescription(1, std::move(message), std::move(userInfo));
}

} // namespace zephra
