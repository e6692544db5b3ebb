#pragma once

#include "dynamic/dynamic.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

// Posted by a Preferences store (as the object) on the thread that changed it, after each change.
inline constexpr std::string_view kPreferencesDidChangeNotification = "PreferencesDidChangeNotification";

// An application's settings: dynamic values by key, kept as one JSON object in a file that every
// change rewrites atomically (see writeFileAtomically), so the file is always whole.
//
// A file that cannot be read or holds no JSON object is reported in the system log and the store
// starts empty; the file is left as it is until the next change replaces it, and a copy of a
// malformed file is kept beside it as "<file>.corrupt". When writing fails the change stays in
// memory for this process, is logged, and the error is returned.
//
// Threading: every method may be called from any thread. Changes are applied, written and posted
// one at a time, in the order they take the lock.
class Preferences {
public:
    // The store of bundleId, in fileForBundle(bundleId), made on first use and kept for the
    // process; it posts on the default notification centre.
    static Preferences& standard(const std::string& bundleId);
    // "$XDG_CONFIG_HOME/<bundleId>/preferences.json", or "$HOME/.config/<bundleId>/..." when
    // XDG_CONFIG_HOME is unset, empty or relative. A "/" or a NUL in bundleId becomes "_".
    static std::string fileForBundle(const std::string& bundleId);

    // Loads the store kept in path (creating its folder on the first write); posts its changes on
    // center, which must outlive it.
    Preferences(std::string path, NotificationCenter& center);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The value under key, or null when there is none.
    dynamic value(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Every entry, as an object.
    dynamic dictionary() const;

    // Stores value under key; a null value removes the key.
    Result<void> set(std::string key, dynamic value);
    Result<void> remove(std::string_view key);
    // Applies every entry of an object as set() would, with one write and one notification.
    Result<void> setValues(const dynamic& entries);
    // Removes every key given, with one write and one notification.
    Result<void> removeValues(const std::vector<std::string>& keys);

    const std::string& path() const { return m_path; }

private:
    void load();
    Result<void> writeLocked();
    void postChange();

    const std::string m_path;
    NotificationCenter& m_center;
    mutable std::mutex m_lock;
    dynamic m_values = dynamic::object(); // Guarded by m_lock.
};

} // namespace zephra
