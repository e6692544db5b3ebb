#pragma once

// The error objects modules send to the script through error callbacks and promise rejections:
// dictionaries with "message", "code", "domain", "userInfo" and "nativeStackIOS" (the native call
// stack when the object was made).
//
// Threading: pure functions; any thread.

#include "dynamic/dynamic.h"
#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace zephra {

// User-info key of the error that caused an error, stored as {"domain", "code", "userInfo"}.
inline constexpr std::string_view kUnderlyingErrorKey = "UnderlyingError";

// A copy of extraData (a new object when it is not one) with "message" set to the message,
// followed by the description of value when one is given.
dynamic ZPRMakeErrorObject(const std::string& message, const dynamic* value = nullptr, const dynamic& extraData = nullptr);

// The error object of a rejection. A missing code is "EUNSPECIFIED", a missing message the error's
// description or "Unknown error from a native module"; the domain is the error's or
// "ZPRErrorDomain"; an underlying error in the error's user info becomes an error object itself.
dynamic ZPRErrorObjectForRejection(const std::optional<std::string>& code, const std::optional<std::string>& message,
    const Error* error);

// The error object for an error: code "E" + the upper-cased domain + the code, message its
// description.
dynamic ZPRErrorObjectFromError(const Error& error);

} // namespace zephra
