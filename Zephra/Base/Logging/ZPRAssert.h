#pragma once

// Engine errors and the fatal path: the error domain and user-info keys every engine error uses,
// the constructors for them, and ZPRFatal, which turns an error into a fatal exception and ends
// the process.
//
// Threading: any thread. ZPRFatal ends the process on the calling thread.

#include "dynamic/dynamic.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace zephra {

inline constexpr const char* ZPRErrorDomain = "ZPRErrorDomain";
inline constexpr const char* ZPRJSStackTraceKey = "ZPRJSStackTraceKey";
inline constexpr const char* ZPRJSRawStackTraceKey = "ZPRJSRawStackTraceKey";
inline constexpr const char* ZPRJSExtraDataKey = "ZPRJSExtraDataKey";
inline constexpr const char* ZPRObjCStackTraceKey = "ZPRObjCStackTraceKey";
inline constexpr const char* ZPRUntruncatedMessageKey = "ZPRUntruncatedMessageKey";
inline constexpr const char* ZPRFatalExceptionName = "ZPRFatalException";
inline constexpr size_t ZPRFatalMessageMaximum = 175;

// An error in ZPRErrorDomain, code 0, with the message as its localized description.
Error ZPRErrorWithMessage(const std::string& message);

// The exception that initialisers a class forbids raise: named
// "ZPRNotDesignatedInitializerException", reason "<selector> is not implemented for the class <class>".
Exception ZPRNotImplementedException(const std::string& selector, const std::string& className);

// Reports an unrecoverable error and ends the process: logs the description at fatal level, then
// raises a fatal exception named "ZPRFatalException: <description>" whose reason is the description
// (cut to 175 UTF-16 code units) with the script stack, and whose user info adds the untruncated
// text under ZPRUntruncatedMessageKey. The exception goes to the fatal handler; the default handler
// writes the name and reason to the system log and aborts.
[[noreturn]] void ZPRFatal(const Error& error);

// Builds the exception ZPRFatal raises, without raising it.
Exception ZPRFatalException(const Error& error);

// Receives every fatal exception. The default writes "Terminating app due to uncaught exception
// '<name>', reason: '<reason>'" and aborts; tests install one that records or throws. If a handler
// returns, the process aborts anyway.
using ZPRFatalHandler = std::function<void(const Exception&)>;
void ZPRSetFatalHandler(ZPRFatalHandler handler);

// The text of a fatal error: the message cut to maximum UTF-16 code units (0: no limit; a cut never
// splits a surrogate pair) with "..." appended when cut, followed by ", stack:\n" and the rendered
// stack when there is one.
std::string ZPRFormatError(const std::string& message, const dynamic* stack, size_t maximum);

// One line "<methodName>@<segment file>:<line>:<column>\n" per frame of a script stack (a list of
// frame objects), where the segment file part appears only for bundle segment files such as
// "seg-3.js" or "12.js". None when stack is null.
std::optional<std::string> ZPRFormatStackTrace(const dynamic* stack);

} // namespace zephra
