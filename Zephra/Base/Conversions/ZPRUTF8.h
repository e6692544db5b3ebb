#pragma once

// Checking and repairing UTF-8. Script values cross into native code as UTF-8 text; a text with a
// malformed sequence is repaired (each bad sequence becomes U+FFFD) rather than dropped, so one bad
// string never shifts or loses the values around it.
//
// Threading: pure functions of their input; any thread.

#include "dynamic/dynamic.h"

#include <string>
#include <string_view>

namespace zephra {

// Whether the text is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ZPRIsValidUTF8(std::string_view text);
// A text with every invalid UTF-8 sequence replaced by U+FFFD; true when something was replaced.
bool ZPRRepairUTF8(std::string& text);

// The native shape of a value and back: both keep every value, and strings (keys included) that
// are not valid UTF-8 are repaired rather than dropped.
dynamic ZPRDynamicToValue(dynamic value);
dynamic ZPRValueToDynamic(const dynamic& value);

} // namespace zephra
