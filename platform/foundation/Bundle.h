#pragma once

// The application's main bundle: the folder holding the executable. Its resources are the files
// beside the executable ("main.jsbundle", "Info.json").
//
// Threading: any thread.

#include "platform/foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace zephra {

// The folder of the running executable (empty when the system does not say).
std::string mainBundlePath();

// The file URL of <name>.<extension> in the folder, when that file exists; none otherwise.
std::optional<URL> bundleURLForResource(const std::string& folder, std::string_view name, std::string_view extension);

inline std::optional<URL> mainBundleURLForResource(std::string_view name, std::string_view extension)
{
    return bundleURLForResource(mainBundlePath(), name, extension);
}

} // namespace zephra
