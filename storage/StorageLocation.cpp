/*
 * Works out the store's folders from the environment and from what lies beside the executable.
 * standard() combines the XDG data folder, a documents folder found through the environment,
 * user-dirs.dirs or ~/Documents, and a bundle identifier. The identifier comes from Info.json
 * beside the executable, else the host's fallback, else the executable's file name, else a fixed
 * default. The path methods only join strings, and bundleSupportDirectory first makes the
 * identifier a single folder name. The fallback identifier is the one shared state and is read and
 * written under a mutex.
 */
#include "storage/StorageLocation.h"

#include "dynamic/dynamic.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace zephra {

namespace {

// Guards s_fallbackBundleIdentifier, which setFallbackBundleIdentifier may write on one thread
// while standard() reads it on another.
std::mutex s_fallbackLock;
std::string s_fallbackBundleIdentifier; // Guarded by s_fallbackLock.

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/", so every derived path is still absolute.
    return home && *home ? home : "/";
}

// An absolute path from the environment, or nothing.
std::optional<std::string> absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // A relative value such as "data" yields nothing, and the caller's default applies.
    if (value && *value == '/')
        return std::string(value);
    return std::nullopt;
}

std::string defaultApplicationSupportDirectory()
{
    return absoluteFromEnvironment("XDG_DATA_HOME").value_or(homeDirectory() + "/.local/share");
}

// XDG_DOCUMENTS_DIR as user-dirs.dirs writes it: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::string> documentsDirectoryFromUserDirs()
{
    // user-dirs.dirs is read from $XDG_CONFIG_HOME when that is absolute, else from ~/.config; a
    // missing file reads as no lines.
    std::string config = absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(homeDirectory() + "/.config");
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(file, line)) {
        // Only lines of the form XDG_DOCUMENTS_DIR="..." qualify; the size test keeps a line that
        // ends right after the prefix from using the opening quote as its closing one.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // "$HOME/Papers" becomes HOME followed by "/Papers"; 5 is the length of "$HOME".
        if (value.rfind("$HOME", 0) == 0)
            value = homeDirectory() + value.substr(5);
        // A value that is still not absolute is skipped, and later lines are tried.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return std::nullopt;
}

std::string defaultDocumentsDirectory()
{
    // The environment variable wins over user-dirs.dirs, which wins over ~/Documents.
    if (auto fromEnvironment = absoluteFromEnvironment("XDG_DOCUMENTS_DIR"))
        return *fromEnvironment;
    return documentsDirectoryFromUserDirs().value_or(homeDirectory() + "/Documents");
}

std::filesystem::path executablePath()
{
    std::error_code error;
    // /proc/self/exe links to the running executable; on failure the path is empty, its parent is
    // empty too, and bundleIdentifierInFolder then returns nothing.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace

std::string StorageLocation::bundleSupportDirectory() const
{
    std::string folder = bundleIdentifier;
    // The identifier names one folder: no separator, no NUL (where the system would end the path),
    // and not the parent folder itself or its parent.
    for (char& c : folder) {
        // "../escape/attempt" becomes ".._escape_attempt": dots alone cannot climb once the
        // separators are gone.
        if (c == '/' || c == '\0')
            c = '_';
    }
    if (folder == "." || folder == "..")
        folder = "_";
    return applicationSupportDirectory + "/" + folder;
}

std::string StorageLocation::storageDirectory() const
{
    return bundleSupportDirectory() + "/" + std::string(kStorageDirectoryName);
}

std::string StorageLocation::oldestDocumentsStorageDirectory() const
{
    return documentsDirectory + "/" + std::string(kOldStorageDirectoryName);
}

std::string StorageLocation::documentsStorageDirectory() const
{
    return documentsDirectory + "/" + std::string(kStorageDirectoryName);
}

StorageLocation StorageLocation::standard()
{
    StorageLocation location;
    location.applicationSupportDirectory = defaultApplicationSupportDirectory();
    location.documentsDirectory = defaultDocumentsDirectory();
    std::filesystem::path executable = executablePath();
    // Info.json is looked for in the folder that holds the executable.
    if (auto identifier = bundleIdentifierInFolder(executable.parent_path().string())) {
        location.bundleIdentifier = *identifier;
    } else {
        std::lock_guard guard(s_fallbackLock);
        location.bundleIdentifier = s_fallbackBundleIdentifier;
    }
    // An empty fallback, the unset state, falls through to the executable's file name.
    if (location.bundleIdentifier.empty())
        location.bundleIdentifier = executable.filename().string();
    if (location.bundleIdentifier.empty())
        location.bundleIdentifier = "com.zephra.application";
    return location;
}

void setFallbackBundleIdentifier(std::string identifier)
{
    std::lock_guard guard(s_fallbackLock);
    s_fallbackBundleIdentifier = std::move(identifier);
}

std::optional<std::string> bundleIdentifierInFolder(const std::string& folder)
{
    if (folder.empty())
        return std::nullopt;
    // Returns nothing for an empty folder name, a missing file, malformed JSON (the parse
    // exception is caught), a missing key, a value that is not a string, or an empty string.
    std::ifstream file(folder + "/Info.json", std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    try {
        dynamic info = parseJson(text.str());
        const dynamic* identifier = info.get_ptr("CFBundleIdentifier");
        if (identifier && identifier->isString() && !identifier->getString().empty())
            return identifier->getString();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace zephra
