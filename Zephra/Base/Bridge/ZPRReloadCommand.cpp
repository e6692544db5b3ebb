/*
 * Keeps process-wide reload state in a leaked ReloadState behind one mutex: weak references to
 * listeners and the bundle address a reload reports. Registering drops expired entries and skips a
 * listener already present. Triggering copies the reason, the address and the live listeners under
 * the lock, then releases it before posting the notification and calling each listener.
 */
#include "Zephra/Base/Bridge/ZPRReloadCommand.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zephra {

namespace {

struct ReloadState {
    std::mutex lock;
    std::vector<std::weak_ptr<ZPRReloadListener>> listeners; // Guarded by lock.
    std::optional<URL> bundleURL; // Guarded by lock.
};

ReloadState& reloadState()
{
    // Leaked on purpose: listeners may be reached from threads still running at exit.
    static auto* state = new ReloadState;
    return *state;
}

} // namespace

void ZPRRegisterReloadListener(const std::shared_ptr<ZPRReloadListener>& listener)
{
    if (!listener)
        return;
    auto& state = reloadState();
    std::lock_guard lock(state.lock);
    // Pruning on each registration keeps dead entries from piling up in the list.
    std::erase_if(state.listeners, [](const auto& weak) { return weak.expired(); });
    // Compares locked pointers, so the same object registered twice is stored once.
    bool known = std::any_of(state.listeners.begin(), state.listeners.end(), [&](const auto& weak) { return weak.lock() == listener; });
    if (!known)
        state.listeners.push_back(listener);
}

void ZPRSetReloadBundleURL(std::optional<URL> url)
{
    auto& state = reloadState();
    std::lock_guard lock(state.lock);
    state.bundleURL = std::move(url);
}

void ZPRTriggerReload(std::optional<std::string> reason)
{
    auto& state = reloadState();
    std::vector<std::shared_ptr<ZPRReloadListener>> live;
    NotificationUserInfo userInfo;
    {
        std::lock_guard lock(state.lock);
        // An absent reason becomes an empty std::any rather than an empty string.
        userInfo[std::string(ZPRTriggerReloadCommandReasonKey)] = reason ? std::any(*reason) : std::any();
        userInfo[std::string(ZPRTriggerReloadCommandBundleURLKey)] = state.bundleURL ? std::any(*state.bundleURL) : std::any();
        for (const auto& weak : state.listeners) {
            if (auto listener = weak.lock())
                live.push_back(std::move(listener));
        }
    }
    // The notification, which has no object, goes out before any listener reloads.
    NotificationCenter::defaultCenter().post(std::string(ZPRTriggerReloadCommandNotification), nullptr, std::move(userInfo));
    // The strong references in live keep every listener alive through its call, even if its owner
    // releases it meanwhile.
    for (const auto& listener : live)
        listener->didReceiveReloadCommand();
}

} // namespace zephra
