/*
 * Parses JSON text into a dynamic value, after repairing any invalid UTF-8. A parser exception
 * becomes an empty result, and its message is stored when the caller passed an error slot.
 */
#include "Zephra/Base/Conversions/ZPRJSONParse.h"

#include "Zephra/Base/Conversions/ZPRUTF8.h"
#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <exception>
#include <string>

namespace zephra {

std::optional<dynamic> ZPRJSONParse(std::string_view text, std::optional<Error>* error)
{
    // The text is copied because the repair rewrites it in place.
    std::string bytes(text);
    if (ZPRRepairUTF8(bytes))
        ZPRLogWarn("ZPRJSONParse received the following string, which could not be losslessly converted to UTF8 data: '%s'", bytes.c_str());
    try {
        return parseJson(bytes);
    } catch (const std::exception& exception) {
        if (error)
            *error = ZPRErrorWithMessage(exception.what());
        return std::nullopt;
    }
}

} // namespace zephra
