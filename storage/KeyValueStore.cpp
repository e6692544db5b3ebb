/*
 * Stores string values under string keys in a folder. A manifest.json object maps each key either
 * to its text or, when the text is longer than kInlineValueLimit UTF-16 units, to null, in which
 * case the value lives in its own file named by md5Hex of the key. multiGet, multiSet,
 * multiRemove, multiMerge and getAllKeys first call ensureManifest, which loads the manifest once.
 * Their changes stay in memory, with m_manifestChanged and m_valueFilesToDelete recording what
 * commit must still write or delete. commit writes the manifest atomically and only afterwards
 * unlinks files it no longer names; clear renames the folder away and resets all of this state.
 */
#include "storage/KeyValueStore.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRErrorObjects.h"
#include "platform/foundation/AtomicFile.h"
#include "storage/JsonMerge.h"
#include "storage/StorageFiles.h"
#include "storage/StorageText.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zephra {

namespace fs = std::filesystem;

namespace {

// AtomicFile's temporary files: "<file name>.tmp-XXXXXX".
constexpr std::string_view kTemporaryFileMarker = ".tmp-";
// A cleared store's folder is renamed to "<folder>.deleted-XXXXXX" before it is removed.
constexpr std::string_view kDeletedFolderMarker = ".deleted-";

// The key goes into the error's extra data, so the caller can tell which entry failed.
dynamic errorWithKey(const std::string& message, const std::string& key)
{
    return ZPRMakeErrorObject(message, nullptr, dynamic::object("key", key));
}

// errors starts as null, meaning no errors; the first error turns it into an array, so isNull
// tests for success.
void append(dynamic& errors, dynamic error)
{
    if (errors.isNull())
        errors = dynamic::array();
    errors.push_back(std::move(error));
}

// The entry as [key, text], or the error that refuses it.
std::optional<dynamic> entryError(const dynamic& entry)
{
    // nullopt here means the entry is well formed: exactly two strings in an array.
    if (entry.isArray() && entry.size() == 2 && entry[0].isString() && entry[1].isString())
        return std::nullopt;
    return ZPRMakeErrorObject("Entries must be arrays of the form [key: string, value: string], got: ", &entry);
}

enum class ReadOutcome { Read,
    Absent,
    Failed };

// Reads a whole file; errnoValue holds the failure.
ReadOutcome readFile(const std::string& path, std::string& bytes, int& errnoValue)
{
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errnoValue = errno;
        // Only ENOENT counts as absent; any other open failure, such as a permission error, is
        // Failed, and callers keep the key.
        return errnoValue == ENOENT ? ReadOutcome::Absent : ReadOutcome::Failed;
    }
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than failing the whole read.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            errnoValue = errno;
            ::close(fd);
            return ReadOutcome::Failed;
        }
        // A zero count is end of file; until then the file is read in 64 KiB chunks.
        if (count == 0)
            break;
        bytes.append(buffer, size_t(count));
    }
    ::close(fd);
    return ReadOutcome::Read;
}

// "20261214T014022.123Z": a time stamp for file names.
std::string fileTimeStamp()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds past the whole second, 0 to 999, which to_time_t drops; 1234 ms since the
    // epoch gives 234.
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
        utc.tm_min, utc.tm_sec, int(milliseconds));
    return text;
}

} // namespace

KeyValueStore::KeyValueStore(std::string directory, NotificationCenter& center)
    : m_directory(std::move(directory))
    , m_cache(center, CacheLimits { kCacheTotalCostLimit, 0 })
{
}

std::string KeyValueStore::manifestPath() const
{
    return m_directory + "/" + std::string("manifest.json");
}

std::string KeyValueStore::valueFilePath(const std::string& key) const
{
    // The file name depends only on the key, so writing the same key again replaces the same file.
    return m_directory + "/" + md5Hex(key);
}

bool KeyValueStore::hasUncommittedChanges() const
{
    // True while the manifest or the pending file deletions still wait for commit.
    return m_manifestChanged || !m_valueFilesToDelete.empty();
}

// Opening the manifest: the folder is made, what a killed write or clear left behind is removed,
// and "manifest.json" is read. A missing manifest starts an empty store; one that cannot be read
// fails the operation (it may come back); one that is not a JSON object is moved aside, so that
// nothing is lost, and the store starts empty.
std::optional<dynamic> KeyValueStore::ensureManifest()
{
    // Loaded once per store: later calls return at once, so the manifest on disk is not read
    // again.
    if (m_manifestLoaded)
        return std::nullopt;
    if (auto made = ensurePrivateDirectory(m_directory); !made) {
        ZPRLogError("Failed to create storage directory.\n\n%s", made.error().localizedDescription().c_str());
        return ZPRMakeErrorObject("Failed to create storage directory.");
    }
    ::chmod(m_directory.c_str(), 0700);
    // Removes folders left by a clear that was stopped after its rename but before its removal.
    removeLeftoverSiblings(m_directory, kDeletedFolderMarker);
    std::error_code code;
    // Temporary files from an interrupted atomic write are deleted; a directory error ends the
    // scan without failing the open.
    for (fs::directory_iterator it(m_directory, code), end; !code && it != end; it.increment(code)) {
        if (it->path().filename().string().find(kTemporaryFileMarker) != std::string::npos) {
            std::error_code removeCode;
            fs::remove(it->path(), removeCode);
        }
    }

    std::string text;
    int errnoValue = 0;
    switch (readFile(manifestPath(), text, errnoValue)) {
    case ReadOutcome::Absent:
        ZPRLogTrace("Manifest does not exist - creating a new one.\n\n%s",
            Error::fromErrno(errnoValue, "Could not open '" + manifestPath() + "'", manifestPath()).localizedDescription().c_str());
        m_manifest = Json::object();
        m_manifestLoaded = true;
        return std::nullopt;
    case ReadOutcome::Failed: {
        std::string message = "Could not open the existing manifest, perhaps data protection is enabled?\n\n"
            + Error::fromErrno(errnoValue, "Could not read '" + manifestPath() + "'", manifestPath()).localizedDescription();
        ZPRLogError("%s", message.c_str());
        return ZPRMakeErrorObject(message);
    }
    case ReadOutcome::Read:
        break;
    }

    // Parses without exceptions, so malformed text yields a discarded value instead of throwing.
    Json manifest = Json::parse(text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        ZPRLogError("Failed to parse manifest - creating a new one.\n\n%s",
            manifest.is_discarded() ? "The manifest is not JSON text." : "The manifest is not a JSON object.");
        moveUnparsableManifestAside();
        if (fs::exists(manifestPath(), code)) {
            // It could not be kept: writing over it would lose it, so the store stays closed.
            return ZPRMakeErrorObject("Could not open the existing manifest, perhaps data protection is enabled?\n\n"
                                      "The unparsable manifest could not be moved aside.");
        }
        manifest = Json::object();
    }
    // Members are texts or null; anything else is no value this store wrote.
    for (auto it = manifest.begin(); it != manifest.end();) {
        if (it->is_string() || it->is_null()) {
            ++it;
            continue;
        }
        ZPRLogWarn("Ignoring the manifest member '%s', which is neither a text nor null", it.key().c_str());
        // erase returns the next member, so the loop moves on by ++it only for members it keeps.
        it = manifest.erase(it);
    }
    m_manifest = std::move(manifest);
    m_manifestLoaded = true;
    return std::nullopt;
}

// Keeps an unparsable manifest beside the store's folder, named with the time it was found.
void KeyValueStore::moveUnparsableManifestAside()
{
    // The kept file sits beside the folder, not inside it, so a later clear, which renames the
    // folder away, does not remove it.
    std::string keptPath = m_directory + ".unparsable-manifest-" + fileTimeStamp() + ".json";
    if (::rename(manifestPath().c_str(), keptPath.c_str()) != 0) {
        ZPRLogError("Could not move the unparsable manifest to '%s': %s", keptPath.c_str(), std::strerror(errno));
        return;
    }
    (void)syncDirectory(m_directory);
    (void)syncDirectory(fs::path(m_directory).parent_path().string());
    ZPRLogError("The unparsable manifest is kept as '%s'", keptPath.c_str());
}

std::optional<dynamic> KeyValueStore::validateKey(const dynamic& key) const
{
    if (!key.isString())
        return ZPRMakeErrorObject("Invalid key - must be a string.  Key: ", &key, dynamic::object("key", key));
    // An empty string is refused as well, so every stored key has at least one character.
    if (key.getString().empty())
        return ZPRMakeErrorObject("Invalid key - must be at least one character.  Key: ", &key, dynamic::object("key", key));
    return std::nullopt;
}

std::optional<std::string> KeyValueStore::readValue(const std::string& key, dynamic& errors)
{
    // A key missing from the manifest has no value; a string member is the value itself, while
    // null means the value is in a file.
    auto member = m_manifest.find(key);
    if (member == m_manifest.end())
        return std::nullopt;
    if (member->is_string())
        return member->get<std::string>();
    // The cache is consulted only for file-backed values; inline ones never enter it.
    if (std::optional<std::string> cached = m_cache.object(key))
        return cached;

    std::string bytes;
    int errnoValue = 0;
    std::string path = valueFilePath(key);
    switch (readFile(path, bytes, errnoValue)) {
    case ReadOutcome::Absent:
        // The value is gone for good: forget the key.
        m_manifest.erase(member);
        // Marked as changed, so the next commit drops the key on disk too.
        m_manifestChanged = true;
        return std::nullopt;
    case ReadOutcome::Failed:
        // The file may be readable later: the key is kept.
        ZPRLogError("Could not read the value file '%s': %s", path.c_str(), std::strerror(errnoValue));
        append(errors, errorWithKey("Failed to read storage file.", key));
        return std::nullopt;
    case ReadOutcome::Read:
        break;
    }
    DetectedEncoding encoding = detectEncoding(bytes);
    // Other reports the detected encoding number in the error; Undecodable is logged and reported
    // as a read failure. In both cases nothing is cached.
    if (encoding.kind == DetectedEncoding::Kind::Other) {
        append(errors, errorWithKey("Incorrect encoding of storage file: " + std::to_string(encoding.encoding), key));
        return std::nullopt;
    }
    if (encoding.kind == DetectedEncoding::Kind::Undecodable) {
        ZPRLogError("The value file '%s' holds no UTF-8 text", path.c_str());
        append(errors, errorWithKey("Failed to read storage file.", key));
        return std::nullopt;
    }
    // The cost is the UTF-16 length, the same measure writeValue uses for the inline limit.
    m_cache.setObject(key, bytes, utf16Length(bytes));
    return bytes;
}

std::optional<dynamic> KeyValueStore::writeValue(const std::string& key, std::string text)
{
    auto member = m_manifest.find(key);
    // inValueFile means the key currently keeps its value in a file.
    bool inValueFile = member != m_manifest.end() && member->is_null();
    size_t length = utf16Length(text);
    // A value longer than the limit goes to a file, and a shorter one goes into the manifest as
    // text.
    if (length > kInlineValueLimit) {
        if (auto made = ensurePrivateDirectory(m_directory); !made)
            return errorWithKey("Failed to write value.", key);
        std::string fileName = md5Hex(key);
        // The file is written before the manifest names it, so the manifest is set to null only
        // once the file exists.
        if (auto written = writeFileAtomically(m_directory + "/" + fileName, text); !written) {
            ZPRLogError("%s", written.error().localizedDescription().c_str());
            return errorWithKey("Failed to write value.", key);
        }
        // The file is needed again, whatever an earlier change in this group planned for it.
        m_valueFilesToDelete.erase(fileName);
        m_cache.setObject(key, std::move(text), length);
        // The manifest already holds null: the file was replaced in place, so the manifest does
        // not change.
        if (!inValueFile) {
            m_manifest[key] = nullptr;
            m_manifestChanged = true;
        }
        return std::nullopt;
    }
    if (inValueFile) {
        // Deleted once the manifest holds the new text: until then the old manifest names the file.
        m_valueFilesToDelete.insert(md5Hex(key));
        // The cached file value will no longer be read, so its cost is released.
        m_cache.removeObject(key);
    }
    m_manifest[key] = std::move(text);
    m_manifestChanged = true;
    return std::nullopt;
}

KeyValueStore::Answer KeyValueStore::multiGet(const dynamic& keys)
{
    // A manifest that cannot be opened fails the whole call with one error and no values.
    if (auto error = ensureManifest())
        return { dynamic::array(std::move(*error)), nullptr };
    Answer answer { nullptr, dynamic::array() };
    if (!keys.isArray()) {
        append(answer.errors, ZPRMakeErrorObject("Invalid keys - must be an array, got: ", &keys));
        return answer;
    }
    for (const dynamic& key : keys.getArray()) {
        if (auto error = validateKey(key)) {
            append(answer.errors, std::move(*error));
            // A bad key still gets a [key, null] pair, so the answers line up with the keys asked
            // for.
            answer.value.push_back(dynamic::array(key, nullptr));
            continue;
        }
        std::optional<std::string> value = readValue(key.getString(), answer.errors);
        answer.value.push_back(dynamic::array(key, value ? dynamic(std::move(*value)) : dynamic(nullptr)));
    }
    return answer;
}

// A [key, value] pair's key is checked first, so that a bad key gets the key's own message.
std::optional<dynamic> KeyValueStore::validateEntry(const dynamic& entry) const
{
    if (entry.isArray() && entry.size() == 2) {
        if (auto error = validateKey(entry[0]))
            return error;
    }
    return entryError(entry);
}

dynamic KeyValueStore::multiSet(const dynamic& entries)
{
    if (auto error = ensureManifest())
        return dynamic::array(std::move(*error));
    dynamic errors = nullptr;
    if (!entries.isArray()) {
        append(errors, ZPRMakeErrorObject("Entries must be arrays of the form [key: string, value: string], got: ", &entries));
        return errors;
    }
    for (const dynamic& entry : entries.getArray()) {
        if (auto error = validateEntry(entry)) {
            append(errors, std::move(*error));
            continue;
        }
        // A failed write is reported per entry; the other entries are still written.
        if (auto error = writeValue(entry[0].getString(), entry[1].getString()))
            append(errors, std::move(*error));
    }
    return errors;
}

dynamic KeyValueStore::multiRemove(const dynamic& keys)
{
    if (auto error = ensureManifest())
        return dynamic::array(std::move(*error));
    dynamic errors = nullptr;
    if (!keys.isArray()) {
        append(errors, ZPRMakeErrorObject("Invalid keys - must be an array, got: ", &keys));
        return errors;
    }
    for (const dynamic& key : keys.getArray()) {
        if (auto error = validateKey(key)) {
            append(errors, std::move(*error));
            continue;
        }
        auto member = m_manifest.find(key.getString());
        if (member == m_manifest.end())
            continue;
        // For a file-backed value, the file is deleted at commit rather than now, because the
        // manifest on disk still names it until then.
        if (member->is_null()) {
            m_valueFilesToDelete.insert(md5Hex(key.getString()));
            m_cache.removeObject(key.getString());
        }
        m_manifest.erase(member);
        m_manifestChanged = true;
    }
    return errors;
}

dynamic KeyValueStore::multiMerge(const dynamic& entries)
{
    if (auto error = ensureManifest())
        return dynamic::array(std::move(*error));
    dynamic errors = nullptr;
    if (!entries.isArray()) {
        append(errors, ZPRMakeErrorObject("Entries must be arrays of the form [key: string, value: string], got: ", &entries));
        return errors;
    }
    for (const dynamic& entry : entries.getArray()) {
        if (auto error = validateEntry(entry)) {
            append(errors, std::move(*error));
            continue;
        }
        const std::string& key = entry[0].getString();
        // A separate error list shows whether this key's own read failed.
        dynamic readErrors = nullptr;
        std::optional<std::string> stored = readValue(key, readErrors);
        if (!readErrors.isNull()) {
            // Merging into a value that could not be read would lose it.
            for (dynamic& error : readErrors.getArray())
                append(errors, std::move(error));
            continue;
        }
        // A missing value merges into an empty object, which only checks that the new text is an
        // object.
        Result<std::string> merged = mergeJsonObjectTexts(stored.value_or("{}"), entry[1].getString());
        if (!merged) {
            // Any code other than kStoredValueNotObject is reported as the new value's fault.
            std::string what = merged.error().code() == kStoredValueNotObject ? "the stored value is not a JSON object" : "the new value is not a JSON object";
            append(errors, ZPRMakeErrorObject("Failed to merge value: " + what + ".  Key: ", &entry[0], dynamic::object("key", key)));
            continue;
        }
        // With no stored value, the new text is written as given rather than re-serialized, so
        // {"a" : 1} keeps its spacing.
        if (auto error = writeValue(key, stored ? std::move(merged.value()) : entry[1].getString()))
            append(errors, std::move(*error));
    }
    return errors;
}

// The folder is renamed away before it is removed, so that a crash leaves either the whole store
// or none of it; what is left under the new name is removed when the store next opens.
dynamic KeyValueStore::clear()
{
    std::string parent = fs::path(m_directory).parent_path().string();
    // The sibling name uses the .deleted- marker, so ensureManifest removes it if this clear stops
    // before remove_all.
    std::string doomed = uniqueSiblingName(m_directory, kDeletedFolderMarker);
    // ENOENT means there is no folder to clear, which counts as success.
    if (::rename(m_directory.c_str(), doomed.c_str()) != 0 && errno != ENOENT) {
        ZPRLogError("Failed to delete storage directory.\n\n%s", std::strerror(errno));
        return ZPRMakeErrorObject("Failed to delete storage directory.");
    }
    // A failed sync is only logged; when the parent itself is gone there is nothing to warn about.
    if (auto synced = syncDirectory(parent); !synced && fs::exists(parent))
        ZPRLogWarn("%s", synced.error().localizedDescription().c_str());
    std::error_code code;
    // Removal errors are ignored; anything left is removed on a later open.
    fs::remove_all(doomed, code);
    m_manifest = Json::object();
    // The store counts as loaded and empty, so the next operation does not read the disk, and
    // nothing is pending.
    m_manifestLoaded = true;
    m_manifestChanged = false;
    m_valueFilesToDelete.clear();
    m_cache.removeAll();
    return nullptr;
}

KeyValueStore::Answer KeyValueStore::getAllKeys()
{
    if (auto error = ensureManifest())
        return { std::move(*error), nullptr };
    dynamic keys = dynamic::array();
    // Keys come in the manifest's iteration order, and file-backed keys are included.
    for (auto it = m_manifest.begin(); it != m_manifest.end(); ++it)
        keys.push_back(it.key());
    return { nullptr, std::move(keys) };
}

dynamic KeyValueStore::commit()
{
    // When only file deletions are pending, no manifest is written.
    if (m_manifestChanged) {
        if (auto made = ensurePrivateDirectory(m_directory); !made) {
            ZPRLogError("Failed to create storage directory.\n\n%s", made.error().localizedDescription().c_str());
            return ZPRMakeErrorObject("Failed to create storage directory.");
        }
        std::string text = m_manifest.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (auto written = writeFileAtomically(manifestPath(), text); !written) {
            ZPRLogError("Failed to write manifest file.\n\n%s", written.error().localizedDescription().c_str());
            // Returning here keeps m_manifestChanged and the pending deletions, so a later commit
            // tries both again.
            return ZPRMakeErrorObject("Failed to write manifest file.");
        }
        m_manifestChanged = false;
        ++m_manifestWriteCount;
    }
    // Only now that no manifest on disk names them.
    for (const std::string& fileName : m_valueFilesToDelete) {
        std::string path = m_directory + "/" + fileName;
        // A file already gone is fine; other failures only log a warning.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            ZPRLogWarn("Could not delete the value file '%s': %s", path.c_str(), std::strerror(errno));
    }
    // The set is cleared even after failed unlinks, so those deletions are not tried again.
    m_valueFilesToDelete.clear();
    return nullptr;
}

} // namespace zephra
