/*
 * Turns a dynamic value into JSON text, repairing what JSON cannot hold instead of failing. A
 * first pass walks the tree and returns the first problem it meets; when there is none, the value
 * is written as it is. Otherwise that problem is logged and a second pass builds a copy in which
 * non-finite numbers become the integer 0 and strings that are not well-formed UTF-8 become null,
 * and the copy is written.
 */
#include "Zephra/Base/ZPRJSONStringify.h"

#include "Zephra/Base/ZPRLog.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace zephra {

namespace {

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<uint8_t>(text[i]);
        size_t length;
        uint32_t codePoint;
        // A byte below 0x80 is a whole character; otherwise the lead byte gives the sequence
        // length and the top bits of the code point.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            length = 2;
            codePoint = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            codePoint = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            // A continuation byte in lead position, or a lead byte of 0xf8 or above, fails at
            // once.
            return false;
        }
        // A sequence cut off by the end of the text fails; i is below size here, so the
        // subtraction cannot wrap.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            auto continuation = static_cast<uint8_t>(text[i + k]);
            if ((continuation & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (continuation & 0x3f);
        }
        // The smallest code point each length may carry: bytes c0 80 decode to 0 with length 2,
        // below 0x80, so that overlong form fails.
        static constexpr uint32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        // Bytes ed a0 80 decode to 0xd800, a surrogate, and fail as well.
        if (codePoint < kSmallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// The first reason the value cannot be written as it is, or empty when it can.
std::string writeError(const dynamic& value)
{
    switch (value.type()) {
    case dynamic::Type::Double:
        if (!std::isfinite(value.getDouble()))
            return "Invalid number value (NaN or infinity) in JSON write";
        return {};
    case dynamic::Type::String:
        if (!isValidUtf8(value.getString()))
            return "Invalid string value (not UTF-8) in JSON write";
        return {};
    case dynamic::Type::Array:
        for (const dynamic& element : value.getArray()) {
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
    changed = false;
    switch (value.type()) {
    case dynamic::Type::Double:
        if (!std::isfinite(value.getDouble())) {
            changed = true;
            // A NaN or infinity becomes the integer 0, not null.
            return dynamic(int64_t { 0 });
        }
        return value;
    case dynamic::Type::String:
        if (!isValidUtf8(value.getString())) {
            changed = true;
            // Only the bad string is replaced; its siblings are kept.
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
        // With no changed member the input itself is returned, so an unchanged subtree comes back
        // equal to the input.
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
    std::string error = writeError(*value);
    // The common case: one validating walk, no copy.
    if (error.empty())
        return toJson(*value);
    ZPRLogError("ZPRJSONStringify() encountered the following error: %s", error.c_str());
    // The flag is not needed here, since the first pass already found a problem.
    bool changed = false;
    return toJson(cleaned(*value, changed));
}

} // namespace zephra
