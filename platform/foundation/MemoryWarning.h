#pragma once

#include <string_view>

namespace zephra {

// Posted (object: none) when the process should give back memory it can rebuild: caches empty
// themselves when they see it.
inline constexpr std::string_view kApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";

} // namespace zephra
