/*
 * Carries out the store migration with the durable steps of StorageFiles. migrateStorageDirectory
 * first clears the scratch folders an interrupted run left beside the target, then compares
 * manifest times when the target exists, and otherwise calls installCopy. installCopy copies into
 * a ".migrating-" sibling, moves any existing target to a ".replaced-" sibling, renames the copy
 * into place, flushes the parent, and only then deletes the replaced folder. The source is removed
 * only after a successful install, or when a newer target wins in a removing step. Failures are
 * logged as warnings and nothing is returned.
 */
#include "storage/StorageMigration.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "storage/StorageFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace zephra {

namespace fs = std::filesystem;

namespace {

// Scratch names are "<target><marker>XXXXXX", which removeLeftoverSiblings recognises on the next
// run.
constexpr std::string_view kCopyMarker = ".migrating-";
constexpr std::string_view kReplacedMarker = ".replaced-";

void warn(const char* text, const std::string& error)
{
    ZPRLogWarn("%s: %s", text, error.c_str());
}

// The manifest's modification time, or the earliest time when it has none.
fs::file_time_type manifestTime(const std::string& folder)
{
    std::error_code code;
    fs::file_time_type time = fs::last_write_time(folder + "/" + std::string(kManifestFileName), code);
    // min makes a folder without a manifest never count as newer; when neither has one, the times
    // are equal and the target does not win.
    return code ? fs::file_time_type::min() : time;
}

void removeSource(const std::string& source)
{
    std::error_code code;
    fs::remove_all(source, code);
    if (code) {
        // On failure the source stays where it is; only a warning is logged.
        warn("Failed to remove old storage directory during migration", code.message());
        return;
    }
    (void)syncDirectory(fs::path(source).parent_path().string());
}

// Puts a flushed copy of source at target, moving an existing target away first and removing it
// once the copy is in place. False (after a warning) when the target is unchanged.
bool installCopy(const std::string& source, const std::string& target)
{
    std::string parent = fs::path(target).parent_path().string();
    // The target's parent must exist before the scratch copy can be made beside it.
    if (auto made = ensurePrivateDirectory(parent); !made) {
        warn("Failed to create storage directory during migration.", made.error().localizedDescription());
        return false;
    }
    // A sibling of the target is on the same file system, which the renames below require.
    std::string scratch = uniqueSiblingName(target, kCopyMarker);
    if (auto copied = copyDirectoryDurably(source, scratch); !copied) {
        warn("Failed to copy old storage directory to new storage directory location during migration",
            copied.error().localizedDescription());
        std::error_code code;
        // The partial copy is removed; the target has not been touched yet.
        fs::remove_all(scratch, code);
        return false;
    }
    std::error_code code;
    std::string replaced;
    if (fs::exists(target, code)) {
        replaced = uniqueSiblingName(target, kReplacedMarker);
        // The old target is moved aside rather than deleted, so it can be put back if the final
        // rename fails.
        if (::rename(target.c_str(), replaced.c_str()) != 0) {
            warn("Failed to remove new storage directory during migration", std::strerror(errno));
            fs::remove_all(scratch, code);
            return false;
        }
    }
    if (::rename(scratch.c_str(), target.c_str()) != 0) {
        warn("Failed to copy old storage directory to new storage directory location during migration", std::strerror(errno));
        // Put the old target back where it was.
        if (!replaced.empty())
            (void)::rename(replaced.c_str(), target.c_str());
        fs::remove_all(scratch, code);
        return false;
    }
    (void)syncDirectory(parent);
    if (!replaced.empty()) {
        fs::remove_all(replaced, code);
        // The target is already in place, so this only warns; the leftover ".replaced-" folder is
        // removed on the next run.
        if (code)
            warn("Failed to remove new storage directory during migration", code.message());
    }
    return true;
}

} // namespace

void migrateStorageDirectory(const std::string& source, const std::string& target, MigrationSource sourceFate)
{
    std::error_code code;
    if (!fs::is_directory(source, code))
        return;
    // What an interrupted migration left: its source is still in place, so it runs again.
    removeLeftoverSiblings(target, kCopyMarker);
    removeLeftoverSiblings(target, kReplacedMarker);

    bool removesSource = sourceFate == MigrationSource::Remove;
    if (fs::exists(target, code)) {
        // Example: a target whose manifest is one hour old beats a source two hours old.
        if (manifestTime(target) > manifestTime(source)) {
            if (removesSource)
                removeSource(source);
            return;
        }
        // A keeping step with a target that is not newer changes nothing.
        if (!removesSource)
            return;
    }
    // The source goes only when installCopy returned true, meaning the copy is on disk in its
    // place.
    if (installCopy(source, target) && removesSource)
        removeSource(source);
}

void migrateStorage(const StorageLocation& location)
{
    // The first step runs first, so the second finds in documents/"ZPRAsyncLocalStorage_V1"
    // whatever the first brought there.
    migrateStorageDirectory(location.oldestDocumentsStorageDirectory(), location.documentsStorageDirectory(), MigrationSource::Remove);
    migrateStorageDirectory(location.documentsStorageDirectory(), location.storageDirectory(), MigrationSource::Keep);
}

} // namespace zephra
