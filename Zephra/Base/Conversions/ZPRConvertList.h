#pragma once

// The shape every list conversion shares: nil for null, the conversion error for a value that is
// not a list, then each element converted in order. What happens to an element the element
// conversion refuses is the caller's choice.
//
// Threading: a pure function of its input (it may log); any thread.

#include "Zephra/Base/Conversions/ZPRConvert.h"

#include <optional>
#include <utility>
#include <vector>

namespace zephra {

// What a list conversion does with an element that gives no value.
enum class ZPRBadElement {
    // Leave it out and keep the others; reporting it is the element conversion's task.
    Skip,
    // Refuse the whole list, logging that the list cannot be converted to the target.
    Refuse,
};

// The converted elements of a list, in order; none for null, for a value that is not a list (with
// the conversion error naming target), and for a refused element under ZPRBadElement::Refuse.
// convert takes one element and returns an optional Element.
template <typename Element, typename Convert>
std::optional<std::vector<Element>> ZPRConvertList(const dynamic& value, const char* target, ZPRBadElement badElement, Convert convert)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        ZPRConvert::logConvertError(value, target);
        return std::nullopt;
    }
    std::vector<Element> result;
    result.reserve(value.size());
    for (const dynamic& element : value.getArray()) {
        std::optional<Element> converted = convert(element);
        if (converted) {
            result.push_back(std::move(*converted));
        } else if (badElement == ZPRBadElement::Refuse) {
            ZPRConvert::logConvertError(value, target);
            return std::nullopt;
        }
    }
    return result;
}

} // namespace zephra
