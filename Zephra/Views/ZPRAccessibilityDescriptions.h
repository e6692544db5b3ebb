#pragma once

// Spoken descriptions of accessibility roles and states ("menuitem" reads "menu item", "unchecked"
// reads "not checked"). They come from the application's "AccessibilityResources.bundle/
// Localizable.strings" beside the executable when it can be read, else from a built-in table.
//
// Threading: any thread; the table is loaded once, on first use, and only read afterwards.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephra {

std::optional<std::string> ZPRAccessibilityDescription(std::string_view key);

// Reads a strings file: lines of the form "key" = "value"; (with \" and \\ escapes). None when the
// file cannot be read or holds no entry.
std::optional<std::map<std::string, std::string, std::less<>>> ZPRReadStringsFile(const std::string& path);

} // namespace zephra
