#pragma once

// Writes indexed RAM bundles (the layout JSIndexedRAMBundle.h describes).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zephra {

// The highest module id a bundle made here may hold: the table has an entry for every id up to
// the highest one, so a stray large id would make a huge file of empty entries.
inline constexpr uint32_t kMaximumRAMBundleModuleId = (1u << 24) - 1;

// A bundle with the start-up code and the modules by id; ids without code get empty entries.
// Throws std::length_error when an id is above kMaximumRAMBundleModuleId or the code does not fit
// the format's 32-bit offsets.
std::string makeIndexedRAMBundle(std::string_view startupCode, const std::map<uint32_t, std::string>& modules);

} // namespace zephra
