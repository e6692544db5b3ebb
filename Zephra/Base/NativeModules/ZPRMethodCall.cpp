#include "Zephra/Base/NativeModules/ZPRMethodCall.h"

namespace zephra::detail {

std::optional<int64_t> callbackId(const dynamic& value, std::string& reason)
{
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

} // namespace zephra::detail
