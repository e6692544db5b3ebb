#pragma once

// Reads JSON text into a value, the counterpart of ZPRJSONStringify.
//
// Threading: a pure function of its input (it may log); any thread.

#include "dynamic/dynamic.h"
#include "platform/foundation/Error.h"

#include <optional>
#include <string_view>

namespace zephra {

// JSON text (any top-level value) to a value; none on malformed text, with the reason in *error.
// Text that is not valid UTF-8 is repaired first, with a warning.
std::optional<dynamic> ZPRJSONParse(std::string_view text, std::optional<Error>* error = nullptr);

} // namespace zephra
