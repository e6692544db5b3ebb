#pragma once

// --watch: looks at the bundle file a few times a second and reloads the bridge once a change has
// settled (the file looked the same twice in a row after it changed), so a bundle being written
// is not loaded half-way. The application comes back under the next root tag.
//
// Also the way a watching run ends: SIGINT and SIGTERM ask the run to end normally (its snapshot
// and view dump are still written).
//
// Threading: main queue; the signal flag from any thread (and from the signal handler).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace zephra {

class ZPRBridge;

class BundleWatcher : public std::enable_shared_from_this<BundleWatcher> {
public:
    BundleWatcher(std::string path, std::weak_ptr<ZPRBridge> bridge, std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    // Takes the file as it is now as the loaded version and starts looking.
    void start();
    // How many reloads it has asked for.
    int reloadCount() const { return m_reloads; }

    // SIGINT and SIGTERM set the stop request from now on.
    static void installStopSignalHandlers();
    static bool stopRequested();

private:
    struct Version {
        timespec modified {};
        off_t size = 0;
        ino_t inode = 0;
        bool exists = false;
        bool operator==(const Version& other) const;
    };
    Version look() const;
    void check();

    const std::string m_path;
    const std::weak_ptr<ZPRBridge> m_bridge;
    const std::chrono::milliseconds m_interval;
    Version m_loaded;
    std::optional<Version> m_changed; // A change seen once, waiting to settle.
    int m_reloads = 0;
};

} // namespace zephra
