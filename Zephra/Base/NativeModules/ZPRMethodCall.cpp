/*
 * Non-template helpers of method calls. passedKindOf maps a declared type name to the kind of
 * value it passes unchanged. callbackId validates callback ids. The setCallbackBlock overloads
 * build the four block kinds that report to a script callback. Each block captures a
 * CallbackTarget and builds its argument list only inside send, so nothing is converted once the
 * bridge is gone.
 */
#include "Zephra/Base/NativeModules/ZPRMethodCall.h"

namespace zephra::detail {

PassedKind passedKindOf(std::string_view typeName)
{
    if (typeName == "id")
        return PassedKind::Any;
    if (typeName == "NSDictionary")
        return PassedKind::Object;
    if (typeName == "NSArray")
        return PassedKind::Array;
    if (typeName == "NSString")
        return PassedKind::String;
    // Any other name allows no taking over.
    return PassedKind::None;
}

std::optional<int64_t> callbackId(const dynamic& value, std::string& reason)
{
    // Both ints and integral doubles are accepted. For example, 3.0 gives 3, while 3.5 and -1 are
    // refused.
    if (value.isInt()) {
        if (value.getInt() >= 0)
            return value.getInt();
    } else if (value.isDouble()) {
        double number = value.getDouble();
        // Ids are integers the script counts up; 2^53 is where doubles stop holding every one.
        if (number >= 0 && number <= 9007199254740992.0 && std::trunc(number) == number)
            return static_cast<int64_t>(number);
    }
    reason = "a callback id must be a non-negative integer, not " + (value.isString() ? "\"" + value.getString() + "\"" : toJson(value));
    return std::nullopt;
}

void setCallbackBlock(ZPRResponseSenderBlock& slot, CallbackTarget target)
{
    // The array the method passes becomes the callback's argument list unchanged.
    slot = [target = std::move(target)](dynamic::Array arguments) { target.send([&] { return dynamic(std::move(arguments)); }); };
}

void setCallbackBlock(ZPRResponseErrorBlock& slot, CallbackTarget target)
{
    // An error callback always receives exactly one argument, the error object.
    slot = [target = std::move(target)](const Error& error) { target.send([&] { return dynamic::array(ZPRErrorObjectFromError(error)); }); };
}

void setCallbackBlock(ZPRPromiseResolveBlock& slot, CallbackTarget target)
{
    slot = [target = std::move(target)](std::optional<dynamic> result) {
        // Resolving with no value sends an empty list, so the script receives no argument rather
        // than null.
        target.send([&] { return result ? dynamic::array(std::move(*result)) : dynamic::array(); });
    };
}

void setCallbackBlock(ZPRPromiseRejectBlock& slot, CallbackTarget target)
{
    slot = [target = std::move(target)](std::optional<std::string> code, std::optional<std::string> message, std::optional<Error> error) {
        // The rejection object, with its stack, is built only when the bridge is still alive.
        target.send([&] { return dynamic::array(ZPRErrorObjectForRejection(code, message, error ? &*error : nullptr)); });
    };
}

} // namespace zephra::detail
