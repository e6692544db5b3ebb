#pragma once

// Where the key-value store keeps its files. The store lives in "ZPRAsyncLocalStorage_V1" inside
// the folder named after the application's bundle identifier inside the user's application-support
// folder; older versions kept it directly in the user's documents folder, first as
// "QVXAsyncLocalStorage_V1", then as "ZPRAsyncLocalStorage_V1", from where it is migrated.
//
// On Linux the application-support folder is $XDG_DATA_HOME (or ~/.local/share), and the documents
// folder is the user's documents folder ($XDG_DOCUMENTS_DIR, as the environment or
// user-dirs.dirs names it, or ~/Documents). The bundle identifier is CFBundleIdentifier of the
// Info.json beside the executable, or the host's fallback when there is none.
//
// Threading: any thread.

#include <optional>
#include <string>
#include <string_view>

namespace zephra {

inline constexpr std::string_view kStorageDirectoryName = "ZPRAsyncLocalStorage_V1";
inline constexpr std::string_view kOldStorageDirectoryName = "QVXAsyncLocalStorage_V1";
inline constexpr std::string_view kManifestFileName = "manifest.json";

struct StorageLocation {
    std::string applicationSupportDirectory;
    std::string documentsDirectory;
    std::string bundleIdentifier;

    // The folder of the bundle identifier inside the application-support folder.
    std::string bundleSupportDirectory() const;
    // The store's folder now.
    std::string storageDirectory() const;
    // The older places, in the documents folder.
    std::string oldestDocumentsStorageDirectory() const;
    std::string documentsStorageDirectory() const;

    // The location of this process's store, from the environment and the main bundle.
    static StorageLocation standard();
};

// The bundle identifier used when the executable has no Info.json naming one; hosts set it once at
// start (zephra-run has one of its own). Unset, the executable's file name is used.
void setFallbackBundleIdentifier(std::string identifier);

// CFBundleIdentifier of <folder>/Info.json, when that file exists and names one.
std::optional<std::string> bundleIdentifierInFolder(const std::string& folder);

} // namespace zephra
