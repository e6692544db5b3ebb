#pragma once

// Writes a value as JSON text for places that keep script data as text, such as the extra data of
// a script exception.
//
// Threading: a pure function of its input (it may log); any thread.

#include "dynamic/dynamic.h"

#include <optional>
#include <string>

namespace zephra {

// The value as compact JSON text in UTF-8; none when value is null (absent). A bare scalar at top
// level is allowed. A value that JSON cannot express as it is (a NaN or infinite number, a text
// that is not valid UTF-8) is an error: its description is logged at error level and a cleaned
// copy is written instead, in which such a number is 0 and such a text is null.
std::optional<std::string> ZPRJSONStringify(const dynamic* value);

} // namespace zephra
