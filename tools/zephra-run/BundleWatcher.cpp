/*
 * Polls the bundle file on the main queue and asks the bridge to reload once a changed file has
 * looked the same on two looks in a row. look() reduces a stat of the path to a Version; check()
 * compares it with the loaded version and any pending change, then schedules itself again through
 * a weak reference, so a destroyed watcher stops polling. A SIGINT or SIGTERM handler sets a flag
 * that stopRequested() reads.
 */
#include "tools/zephra-run/BundleWatcher.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/dispatch/MainQueue.h"

#include <csignal>

namespace zephra {

namespace {
// A volatile sig_atomic_t is the kind of object a signal handler may write.
volatile std::sig_atomic_t s_stopRequested = 0;

extern "C" void requestStop(int)
{
    s_stopRequested = 1;
}
} // namespace

bool BundleWatcher::Version::operator==(const Version& other) const
{
    // Comparing the nanoseconds too means two writes within the same second still count as
    // different versions.
    return exists == other.exists && size == other.size && inode == other.inode && modified.tv_sec == other.modified.tv_sec
        && modified.tv_nsec == other.modified.tv_nsec;
}

BundleWatcher::BundleWatcher(std::string path, std::weak_ptr<ZPRBridge> bridge, std::chrono::milliseconds interval)
    : m_path(std::move(path))
    , m_bridge(std::move(bridge))
    , m_interval(interval)
{
}

void BundleWatcher::installStopSignalHandlers()
{
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
}

bool BundleWatcher::stopRequested()
{
    return s_stopRequested != 0;
}

BundleWatcher::Version BundleWatcher::look() const
{
    struct stat info {};
    Version version;
    // A failed stat, as for a missing file, answers a version with exists false, so a deletion is
    // seen as a change.
    if (stat(m_path.c_str(), &info) != 0)
        return version;
    version.exists = true;
    version.size = info.st_size;
    version.inode = info.st_ino;
    version.modified = info.st_mtim;
    return version;
}

void BundleWatcher::start()
{
    assertOn(*mainQueue());
    m_loaded = look();
    mainQueue()->after(m_interval, [weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock())
            self->check();
    });
}

void BundleWatcher::check()
{
    Version now = look();
    if (now == m_loaded) {
        // The file is back to the loaded version, so a pending change is dropped without a reload.
        m_changed.reset();
    } else if (m_changed && *m_changed == now && now.exists) {
        // Settled: the same new version twice in a row.
        m_loaded = now;
        m_changed.reset();
        // With the bridge gone, the new version is still taken as loaded but no reload is counted.
        if (auto bridge = m_bridge.lock()) {
            ++m_reloads;
            ZPRLogInfo("The bundle %s changed: reloading", m_path.c_str());
            bridge->reloadWithReason("The bundle file changed");
        }
    } else {
        // A first sighting, a version unlike the pending one, or a still-missing file is only
        // remembered; a missing file never settles into a reload.
        m_changed = now;
    }
    mainQueue()->after(m_interval, [weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock())
            self->check();
    });
}

} // namespace zephra
