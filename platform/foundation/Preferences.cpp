/*
 * A settings store backed by one file. The JSON object is read once at construction, kept in
 * memory under m_lock, and rewritten in full through writeFileAtomically after each change. Every
 * mutating method edits m_values and writes while it holds the lock. It then posts
 * kPreferencesDidChangeNotification after releasing the lock, so an observer on the same thread
 * can read the store again without blocking on the non-recursive mutex. Read and write failures go
 * to the system log rather than being thrown: load falls back to an empty object, and writes
 * return their error while the change stays in memory.
 */
#include "platform/foundation/Preferences.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Data.h"
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace zephra {

namespace {

void logPreferences(SystemLogType type, const std::string& message)
{
    writeSystemLog("platform", "preferences", type, message);
}

// HOME is used when it is set and non-empty. Otherwise the password entry of the real user id is
// used, and /tmp when neither gives a folder.
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to report, and in that case a 16384-byte buffer is
    // used.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry { };
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

} // namespace

// For example, "../escape/attempt" becomes ".._escape_attempt", a single folder under the base,
// and an empty id uses "default".
std::string Preferences::fileForBundle(const std::string& bundleId)
{
    std::string folderName = bundleId.empty() ? std::string("default") : bundleId;
    // A NUL would end the path where the system reads it.
    for (char& c : folderName) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    // Replacing slashes still leaves "." and "..", which would name the base or its parent, so
    // they become "_".
    if (folderName == "." || folderName == "..")
        folderName = "_";
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME is used. An empty or relative one falls back to the home
    // folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else
        base = std::filesystem::path(homeFolder()) / ".config";
    return (base / folderName / "preferences.json").string();
}

Preferences& Preferences::standard(const std::string& bundleId)
{
    // Leaked on purpose, like the default centre they post on: usable until the process ends.
    static std::mutex s_lock;
    static auto* s_stores = new std::map<std::string, std::unique_ptr<Preferences>>;
    std::lock_guard guard(s_lock);
    // On the first request for an id, operator[] inserts an empty pointer, which is then filled.
    // Later calls with the same id return the same store. Stores are never destroyed, so the
    // returned references stay valid.
    auto& store = (*s_stores)[bundleId];
    if (!store)
        store = std::make_unique<Preferences>(fileForBundle(bundleId), NotificationCenter::defaultCenter());
    return *store;
}

Preferences::Preferences(std::string path, NotificationCenter& center)
    : m_path(std::move(path))
    , m_center(center)
{
    load();
}

void Preferences::load()
{
    auto contents = Data::contentsOfFile(m_path);
    if (!contents) {
        // A missing file (ENOENT in the POSIX domain) is the normal first-run case and is not
        // logged. Any other read error is logged, and the store stays empty.
        if (contents.error().code() != ENOENT || contents.error().domain() != kPOSIXErrorDomain) {
            logPreferences(SystemLogType::Error,
                contents.error().localizedDescription() + "; the preferences start empty and the file is kept until the next change");
        }
        return;
    }
    std::string problem;
    // parseJson may throw, and any exception becomes the problem text used in the log.
    try {
        dynamic parsed = parseJson(contents->stringView());
        if (parsed.isObject()) {
            std::lock_guard guard(m_lock);
            // Only an object replaces m_values. Otherwise m_values keeps the empty object given by
            // its initializer.
            m_values = std::move(parsed);
            return;
        }
        problem = std::string("it holds a JSON ") + parsed.typeName() + ", not an object";
    } catch (const std::exception& error) {
        problem = std::string("it is not JSON (") + error.what() + ")";
    }
    // The unusable bytes are copied beside the file, and the file itself is left untouched until
    // the next write replaces it.
    std::string copy = m_path + ".corrupt";
    auto saved = writeFileAtomically(copy, contents->stringView());
    logPreferences(SystemLogType::Error,
        "Preferences file '" + m_path + "' is unusable: " + problem + "; the preferences start empty, "
            + (saved ? "a copy is kept at '" + copy + "'" : "and no copy could be kept (" + saved.error().localizedDescription() + ")")
            + ", and the file is replaced on the next change");
}

// Each accessor copies its result out under the lock, so callers get a snapshot that later changes
// do not alter.
dynamic Preferences::value(std::string_view key) const
{
    std::lock_guard guard(m_lock);
    return m_values.getDefault(key);
}

bool Preferences::contains(std::string_view key) const
{
    std::lock_guard guard(m_lock);
    return m_values.contains(key);
}

dynamic Preferences::dictionary() const
{
    std::lock_guard guard(m_lock);
    return m_values;
}

// The write happens inside the lock, so the file receives the writes in the order the changes were
// applied. The notification follows even when the write failed, because memory has changed either
// way.
Result<void> Preferences::set(std::string key, dynamic value)
{
    Result<void> written;
    {
        std::lock_guard guard(m_lock);
        // A null value is a removal, and remove() relies on this by passing nullptr.
        if (value.isNull())
            m_values.erase(key);
        else
            m_values.insert(std::move(key), std::move(value));
        written = writeLocked();
    }
    postChange();
    return written;
}

Result<void> Preferences::remove(std::string_view key)
{
    return set(std::string(key), nullptr);
}

Result<void> Preferences::setValues(const dynamic& entries)
{
    // A non-object is refused before the lock is taken, so nothing is changed, written or posted.
    if (!entries.isObject())
        return Error::withDescription("PreferencesErrorDomain", 1, std::string("Preferences values must be an object, not ") + entries.typeName());
    Result<void> written;
    {
        std::lock_guard guard(m_lock);
        for (auto& [key, value] : entries.items()) {
            if (value.isNull())
                m_values.erase(key);
            else
                m_values.insert(key, value);
        }
        written = writeLocked();
    }
    postChange();
    return written;
}

// Keys that are not in the store are ignored. A write and a notification still happen even if
// nothing was erased.
Result<void> Preferences::removeValues(const std::vector<std::string>& keys)
{
    Result<void> written;
    {
        std::lock_guard guard(m_lock);
        for (auto& key : keys)
            m_values.erase(key);
        written = writeLocked();
    }
    postChange();
    return written;
}

// The caller must hold m_lock. The folder is created on every write, so a store whose folder was
// deleted can still save. If that fails, the folder error becomes a POSIX-domain Error and the
// file write is skipped.
Result<void> Preferences::writeLocked()
{
    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), folderError);
    Result<void> written = folderError
        ? Result<void>(Error::withDescription(std::string(kPOSIXErrorDomain), folderError.value(),
            "Could not create the folder of '" + m_path + "': " + folderError.message()))
        : writeFileAtomically(m_path, toPrettyJson(m_values));
    if (!written)
        logPreferences(SystemLogType::Error, written.error().localizedDescription() + "; the change is kept for this process only");
    return written;
}

void Preferences::postChange()
{
    // The store itself is passed as the object, so observers can filter by store or read it back.
    m_center.post(std::string(kPreferencesDidChangeNotification), this);
}

} // namespace zephra
