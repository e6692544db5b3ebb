#pragma once

// The key-value store's files and their rules: "manifest.json" in the store's folder holds every
// key, with its text when that is at most kInlineValueLimit UTF-16 code units long and null when
// the text is kept in a value file named by the MD5 digest of the key. The manifest is read once
// (on first use); texts read from value files are kept in a cost-limited cache that empties itself
// on a memory warning.
//
// Changes are made in memory and in value files at once, and reach the manifest when commit() is
// called: the caller groups several changes into one manifest write. Until then the changes are
// not on disk and must not be reported as done. Value files that a change no longer needs are
// deleted only after the manifest that stops naming them is on disk, so a crash never leaves a
// manifest member without its file.
//
// Failures are reported as the script's error objects ({"message", "key"}); batch operations
// return null when all went well, else a list of them.
//
// Threading: not thread-safe; one queue uses a store (the storage module's queue). Owner: that
// module.

#include "dynamic/dynamic.h"
#include "platform/foundation/Cache.h"
#include "platform/foundation/NotificationCenter.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace zephra {

class KeyValueStore {
public:
    // Texts longer than this (in UTF-16 code units) go to value files.
    static constexpr size_t kInlineValueLimit = 1024;
    // The cache of value-file texts: total cost in UTF-16 code units.
    static constexpr size_t kCacheTotalCostLimit = 2097152;

    // The store kept in directory; memory warnings come from center, which must outlive the store.
    KeyValueStore(std::string directory, NotificationCenter& center);
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    struct Answer {
        dynamic errors; // Null, or the list of error objects.
        dynamic value; // The operation's result.
    };

    // [[key, text or null], ...] for a list of keys.
    Answer multiGet(const dynamic& keys);
    // The errors of storing each [key, text] pair.
    dynamic multiSet(const dynamic& entries);
    dynamic multiRemove(const dynamic& keys);
    // Merges each [key, JSON object text] into the key's stored JSON object.
    dynamic multiMerge(const dynamic& entries);
    // Deletes the store's folder and forgets every key; the error object, or null.
    dynamic clear();
    // Every key; errors is one error object or null.
    Answer getAllKeys();

    // Whether changes wait for commit().
    bool hasUncommittedChanges() const;
    // Writes the manifest when it changed, then deletes the value files nothing names any more.
    // The error object, or null. After a failure the changes stay waiting for the next commit.
    dynamic commit();

    const std::string& directory() const { return m_directory; }
    std::string manifestPath() const;
    std::string valueFilePath(const std::string& key) const;
    size_t manifestWriteCountForTesting() const { return m_manifestWriteCount; }
    size_t cachedValueCountForTesting() const { return m_cache.count(); }

private:
    using Json = nlohmann::json;

    // The error object of the manifest's opening, or none once it is open.
    std::optional<dynamic> ensureManifest();
    void moveUnparsableManifestAside();
    // The text of key, or none when it has none; read failures go to errors.
    std::optional<std::string> readValue(const std::string& key, dynamic& errors);
    std::optional<dynamic> writeValue(const std::string& key, std::string text);
    std::optional<dynamic> validateKey(const dynamic& key) const;
    // The error of one multiSet or multiMerge entry, if any: its key's, else its shape's.
    std::optional<dynamic> validateEntry(const dynamic& entry) const;

    const std::string m_directory;
    bool m_manifestLoaded = false;
    Json m_manifest = Json::object(); // Members: text, or null for a value file.
    bool m_manifestChanged = false;
    std::set<std::string> m_valueFilesToDelete; // File names, deleted after the next manifest write.
    Cache<std::string, std::string> m_cache;
    size_t m_manifestWriteCount = 0;
};

} // namespace zephra
