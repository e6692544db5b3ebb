#pragma once

// Lets other parts of the engine hook into the UI manager's layout and mounting: observers hear
// when layout is about to run and has run, when mounting is about to run and has run, and may take
// over running a flush's mounting block.
//
// Threading: addObserver and removeObserver from any thread; the notifications are sent on the
// shadow queue. The lock is held for the whole of each notification, observers' code included, so
// an observer must not add or remove observers from inside one. Owner: the UI manager.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zephra {

class ZPRUIManager;

// A mounting block: runs a flush's UI blocks on the main queue.
using ZPRUIManagerMountingBlock = std::function<void()>;

// Every operation is optional: the defaults do nothing and take nothing over.
class ZPRUIManagerObserver {
public:
    virtual ~ZPRUIManagerObserver() = default;
    // Shadow queue, before the roots are laid out.
    virtual void uiManagerWillPerformLayout(ZPRUIManager&) { }
    // Shadow queue, after layout and before mounting.
    virtual void uiManagerDidPerformLayout(ZPRUIManager&) { }
    // Shadow queue, just before the UI blocks are flushed; UI blocks may still be added here.
    virtual void uiManagerWillPerformMounting(ZPRUIManager&) { }
    // Offered the flush's mounting block; true when the observer takes over running it.
    virtual bool uiManagerPerformMountingWithBlock(ZPRUIManager&, const ZPRUIManagerMountingBlock&) { return false; }
    // Shadow queue, after the mounting block has run or was taken over.
    virtual void uiManagerDidPerformMounting(ZPRUIManager&) { }
};

class ZPRUIManagerObserverCoordinator {
public:
    // The observer is held weakly; one that has gone is skipped. Adding one twice keeps one entry.
    void addObserver(const std::shared_ptr<ZPRUIManagerObserver>& observer);
    void removeObserver(const std::shared_ptr<ZPRUIManagerObserver>& observer);

    void uiManagerWillPerformLayout(ZPRUIManager& manager);
    void uiManagerDidPerformLayout(ZPRUIManager& manager);
    void uiManagerWillPerformMounting(ZPRUIManager& manager);
    // True at the first observer that takes the block over; the rest are not asked.
    bool uiManagerPerformMountingWithBlock(ZPRUIManager& manager, const ZPRUIManagerMountingBlock& block);
    void uiManagerDidPerformMounting(ZPRUIManager& manager);

private:
    // Calls the function on each live observer, under the lock.
    void forEachObserver(const std::function<void(ZPRUIManagerObserver&)>& function);

    std::mutex m_mutex;
    std::vector<std::weak_ptr<ZPRUIManagerObserver>> m_observers; // Guarded by m_mutex.
};

} // namespace zephra
