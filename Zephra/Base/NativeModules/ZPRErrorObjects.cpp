/*
 * Builds the dictionaries sent to the script for failed calls. ZPRErrorObjectFromError derives a
 * code from the error and passes it to ZPRErrorObjectForRejection. That function gathers the
 * native stack, domain, code and user info into extra data, then finishes through
 * ZPRMakeErrorObject, which sets the message. An underlying error found in the user info becomes a
 * nested error object through a recursive call.
 */
#include "Zephra/Base/NativeModules/ZPRErrorObjects.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "platform/foundation/Exception.h"

#include <cctype>

namespace zephra {

namespace {

constexpr const char* kUnknownErrorMessage = "Unknown error from a native module";

// An error kept in a user info as a dynamic value; other shapes are not errors.
std::optional<Error> errorFromUserInfoValue(const dynamic& value)
{
    // Only a string domain marks the value as an error. A missing or non-numeric code becomes 0,
    // and a missing userInfo becomes an empty object.
    const dynamic* domain = value.get_ptr("domain");
    if (!domain || !domain->isString())
        return std::nullopt;
    const dynamic* code = value.get_ptr("code");
    int64_t number = code && code->isNumber() ? code->asInt() : 0;
    return Error(domain->getString(), number, value.getDefault("userInfo", dynamic::object()));
}

} // namespace

dynamic ZPRMakeErrorObject(const std::string& message, const dynamic* value, const dynamic& extraData)
{
    // Any extraData that is not an object, including the default null, is replaced by an empty
    // object, so "message" can always be inserted.
    dynamic object = extraData.isObject() ? extraData : dynamic::object();
    std::string text = message;
    // The description is appended with no separator: a string as its text, any other value as
    // JSON. For example, message "Bad: " with value 3 gives "Bad: 3".
    if (value)
        text += value->isString() ? value->getString() : toJson(*value);
    object.insert("message", std::move(text));
    return object;
}

dynamic ZPRErrorObjectForRejection(const std::optional<std::string>& code, const std::optional<std::string>& message,
    const Error* error)
{
    // The frames are the native stack at the moment this function runs.
    dynamic stack = dynamic::array();
    for (std::string& frame : currentCallStackSymbols())
        stack.push_back(std::move(frame));
    dynamic extraData = dynamic::object("nativeStackIOS", std::move(stack));

    std::string fallbackMessage = kUnknownErrorMessage;
    // The key stays null when there is no error or when the error's user info is not an object,
    // but "userInfo" is inserted either way.
    dynamic userInfo = nullptr;
    if (error) {
        std::string description = error->localizedDescription();
        // An empty description keeps the generic message.
        if (!description.empty())
            fallbackMessage = std::move(description);
        extraData.insert("domain", error->domain().empty() ? std::string(ZPRErrorDomain) : error->domain());
        if (error->userInfo().isObject()) {
            userInfo = error->userInfo();
            // Only an entry shaped like an error is replaced, in this copy of the user info. Its
            // code becomes the numeric code as text, its message is always "underlying error", and
            // its own underlying error is converted the same way.
            if (const dynamic* underlying = userInfo.get_ptr(kUnderlyingErrorKey)) {
                if (auto underlyingError = errorFromUserInfoValue(*underlying)) {
                    userInfo.insert(std::string(kUnderlyingErrorKey),
                        ZPRErrorObjectForRejection(std::to_string(underlyingError->code()), "underlying error", &*underlyingError));
                }
            }
        }
    } else {
        extraData.insert("domain", ZPRErrorDomain);
    }
    extraData.insert("code", code.value_or("EUNSPECIFIED"));
    extraData.insert("userInfo", std::move(userInfo));
    // An explicit message wins over the description, and no value is appended.
    return ZPRMakeErrorObject(message.value_or(fallbackMessage), nullptr, extraData);
}

dynamic ZPRErrorObjectFromError(const Error& error)
{
    std::string domain = error.domain();
    // Upper-cases byte by byte; the unsigned cast keeps toupper defined for bytes above 127. For
    // example, domain "net" with code 42 gives "ENET42", and code -1 gives "ENET-1".
    for (char& c : domain)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string code = "E" + domain + std::to_string(error.code());
    return ZPRErrorObjectForRejection(code, error.localizedDescription(), &error);
}

} // namespace zephra
