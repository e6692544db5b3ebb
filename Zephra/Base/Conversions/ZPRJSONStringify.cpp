/*
 * Writes a dynamic value as JSON text in two passes. writeError first looks for the first NaN or
 * infinite double, or the first string that is not UTF-8; when it finds none, the value is written
 * as it is. Otherwise the message is logged and cleaned builds a copy to write instead. In that
 * copy each such number is the integer 0 and each such string is null.
 */
#include "Zephra/Base/Conversions/ZPRJSONStringify.h"

#include "Zephra/Base/Conversions/ZPRUTF8.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <cmath>

namespace zephra {

namespace {

// The first reason the value cannot be written as it is, or empty when it can.
std::string writeError(const dynamic& value)
{
    // Only doubles and strings can fail. Booleans, integers and null fall to the default case, and
    // containers recurse, one level per level of nesting.
    switch (value.type()) {
    case dynamic::Type::Double:
        if (!std::isfinite(value.getDouble()))
            return "Invalid number value (NaN or infinity) in JSON write";
        return {};
    case dynamic::Type::String:
        if (!ZPRIsValidUTF8(value.getString()))
            return "Invalid string value (not UTF-8) in JSON write";
        return {};
    case dynamic::Type::Array:
        for (const dynamic& element : value.getArray()) {
            // Returns at the first failing element, so the logged message describes only the first
            // problem in array order.
            if (std::string error = writeError(element); !error.empty())
                return error;
        }
        return {};
    case dynamic::Type::Object:
        for (const auto& [key, member] : value.items()) {
            if (std::string error = writeError(member); !error.empty())
                return error;
        }
        return {};
    default:
        return {};
    }
}

// A copy that JSON can express; the containers are copied only where a member changed.
dynamic cleaned(const dynamic& value, bool& changed)
{
    // changed is an out-parameter that each call sets from false. Containers OR their members'
    // flags into it.
    changed = false;
    switch (value.type()) {
    case dynamic::Type::Double:
        if (!std::isfinite(value.getDouble())) {
            changed = true;
            return dynamic(int64_t { 0 });
        }
        return value;
    case dynamic::Type::String:
        if (!ZPRIsValidUTF8(value.getString())) {
            changed = true;
            return nullptr;
        }
        return value;
    case dynamic::Type::Array: {
        dynamic copy = dynamic::array();
        for (const dynamic& element : value.getArray()) {
            bool elementChanged = false;
            copy.push_back(cleaned(element, elementChanged));
            changed |= elementChanged;
        }
        // For the array [1, NaN], the NaN element sets changed, so the rebuilt [1, 0] is returned.
        // When nothing changed, the original is returned and the copy is discarded.
        return changed ? copy : value;
    }
    case dynamic::Type::Object: {
        dynamic copy = dynamic::object();
        for (const auto& [key, member] : value.items()) {
            bool memberChanged = false;
            copy.insert(key, cleaned(member, memberChanged));
            changed |= memberChanged;
        }
        return changed ? copy : value;
    }
    default:
        return value;
    }
}

} // namespace

std::optional<std::string> ZPRJSONStringify(const dynamic* value)
{
    if (!value)
        return std::nullopt;
    // Checking first lets a writable value be serialised directly, without building a copy.
    std::string error = writeError(*value);
    if (error.empty())
        return toJson(*value);
    ZPRLogError("ZPRJSONStringify() encountered the following error: %s", error.c_str());
    bool changed = false;
    // cleaned requires the flag, but its value is not needed here.
    return toJson(cleaned(*value, changed));
}

} // namespace zephra
