/*
 * Keeps a weakly held list of UI manager observers under one mutex and forwards each layout and
 * mounting notification to the live ones, in the order they were added. Most notifications go
 * through forEachObserver, which locks each entry for the length of its call. The mounting offer
 * walks the list itself so it can stop at the first observer that takes the block. Expired entries
 * are swept out whenever an observer is added or removed.
 */
#include "Zephra/Modules/ZPRUIManagerObserverCoordinator.h"

#include <algorithm>

namespace zephra {

namespace {

bool isSameObserver(const std::weak_ptr<ZPRUIManagerObserver>& entry, const std::shared_ptr<ZPRUIManagerObserver>& observer)
{
    // Two pointers name the same observer when neither orders before the other by owner. This
    // compares control blocks, so the weak entry need not be locked.
    return !entry.owner_before(observer) && !observer.owner_before(entry);
}

} // namespace

void ZPRUIManagerObserverCoordinator::addObserver(const std::shared_ptr<ZPRUIManagerObserver>& observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    // Entries of observers that have gone are dropped here, so the list does not grow without end.
    std::erase_if(m_observers, [](const auto& entry) { return entry.expired(); });
    // The duplicate check runs after the sweep, so it only compares against live entries.
    if (std::none_of(m_observers.begin(), m_observers.end(), [&](const auto& entry) { return isSameObserver(entry, observer); }))
        m_observers.push_back(observer);
}

void ZPRUIManagerObserverCoordinator::removeObserver(const std::shared_ptr<ZPRUIManagerObserver>& observer)
{
    std::lock_guard lock(m_mutex);
    // Removal also sweeps expired entries, and removing an observer that is not listed changes
    // nothing else.
    std::erase_if(m_observers, [&](const auto& entry) { return entry.expired() || isSameObserver(entry, observer); });
}

void ZPRUIManagerObserverCoordinator::forEachObserver(const std::function<void(ZPRUIManagerObserver&)>& function)
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_observers) {
        // Locking the entry keeps the observer alive for the whole call, and an expired entry is
        // passed over.
        if (auto observer = entry.lock())
            function(*observer);
    }
}

void ZPRUIManagerObserverCoordinator::uiManagerWillPerformLayout(ZPRUIManager& manager)
{
    forEachObserver([&](ZPRUIManagerObserver& observer) { observer.uiManagerWillPerformLayout(manager); });
}

void ZPRUIManagerObserverCoordinator::uiManagerDidPerformLayout(ZPRUIManager& manager)
{
    forEachObserver([&](ZPRUIManagerObserver& observer) { observer.uiManagerDidPerformLayout(manager); });
}

void ZPRUIManagerObserverCoordinator::uiManagerWillPerformMounting(ZPRUIManager& manager)
{
    forEachObserver([&](ZPRUIManagerObserver& observer) { observer.uiManagerWillPerformMounting(manager); });
}

bool ZPRUIManagerObserverCoordinator::uiManagerPerformMountingWithBlock(ZPRUIManager& manager, const ZPRUIManagerMountingBlock& block)
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_observers) {
        // The first true returns at once, still under the lock, so observers later in the list are
        // never offered the block.
        auto observer = entry.lock();
        if (observer && observer->uiManagerPerformMountingWithBlock(manager, block))
            return true;
    }
    return false;
}

void ZPRUIManagerObserverCoordinator::uiManagerDidPerformMounting(ZPRUIManager& manager)
{
    forEachObserver([&](ZPRUIManagerObserver& observer) { observer.uiManagerDidPerformMounting(manager); });
}

} // namespace zephra
