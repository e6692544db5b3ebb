/*
 * Finds the executable's folder through the /proc/self/exe link and looks up resource files there.
 * It returns nothing when the link, folder, name or file is missing or the file is not regular.
 */
#include "platform/foundation/Bundle.h"

#include <filesystem>

namespace zephra {

std::string mainBundlePath()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path().string();
}

std::optional<URL> bundleURLForResource(const std::string& folder, std::string_view name, std::string_view extension)
{
    if (folder.empty() || name.empty())
        return std::nullopt;
    std::filesystem::path path = std::filesystem::path(folder) / name;
    // An empty extension uses the name as it is, with no trailing dot.
    if (!extension.empty())
        path += "." + std::string(extension);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return URL::fileURLWithPath(path.string());
}

} // namespace zephra
