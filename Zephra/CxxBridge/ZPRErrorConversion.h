#pragma once

// The guard at the JavaScript thread's boundary: every exception escaping a task becomes an engine
// error object instead of ending the process.

#include "platform/foundation/Error.h"

#include <exception>
#include <functional>
#include <optional>

namespace zephra {

// Runs the function; nothing when it returns normally, else the error for what it threw:
//   a platform Exception      code 0, "NSException: <what>; trace: <frames joined by ;>.", the
//                             frames under ZPRObjCStackTraceKey
//   a platform Error object   code 0, "non-std ObjC Exception"
//   a std::exception          code 1, from ZPRErrorFromCxxException
//   anything else             code 0, "non-std C++ exception"
// All in ZPRErrorDomain. Any thread.
std::optional<Error> ZPRRunCatchingErrors(const std::function<void()>& function);

// Code 1 with the exception's text as the description. A script error (jsi::JSError) reads
// "Unhandled JS Exception: <text>" and keeps its script stack under ZPRJSRawStackTraceKey. A
// nested cause (std::nested_exception) that is a std::exception adds a blank line and its own
// description; its raw script stack is kept when the outer exception has none.
Error ZPRErrorFromCxxException(const std::exception& exception);

} // namespace zephra
