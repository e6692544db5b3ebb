/*
 * Drives per-frame calls to module observers from a platform frame source. The frame source calls
 * jsThreadUpdate through a weak pointer. Registration stores observers under m_lock and gives each
 * one a pause callback. Each frame sends one update to every live, unpaused observer and then lets
 * updateJSDisplayLinkState pause the source when none is running. Pause changes reach that update
 * on the loop's thread, directly when already there and otherwise through perform.
 */
#include "Zephra/Base/DisplayLink/ZPRDisplayLink.h"

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>

namespace zephra {

std::shared_ptr<ZPRDisplayLink> ZPRDisplayLink::create(std::shared_ptr<Clock> clock, Clock::Duration frameDuration)
{
    auto displayLink = std::make_shared<ZPRDisplayLink>(Passkey {});
    // The callback holds the link weakly, so a frame that arrives after the link is gone does
    // nothing.
    std::weak_ptr<ZPRDisplayLink> weakLink = displayLink;
    displayLink->m_frameSource = DisplayLink::create(
        [weakLink](DisplayLink& frameSource) {
            if (auto self = weakLink.lock())
                self->jsThreadUpdate(frameSource);
        },
        std::move(clock), frameDuration);
    return displayLink;
}

ZPRDisplayLink::ZPRDisplayLink(Passkey)
{
}

ZPRDisplayLink::~ZPRDisplayLink()
{
    if (m_frameSource)
        m_frameSource->invalidate();
}

void ZPRDisplayLink::registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>& module, ZPRModuleData& moduleData)
{
    // Any thread.
    auto* observer = dynamic_cast<ZPRFrameUpdateObserver*>(module.get());
    if (!observer)
        return;
    std::shared_ptr<RunLoop> runLoop;
    {
        std::lock_guard lock(m_lock);
        // Duplicates are found by the record's address, so registering the same record twice adds
        // one entry and installs one pause callback.
        bool const known = std::any_of(m_frameUpdateObservers.begin(), m_frameUpdateObservers.end(),
            [&](const Observer& entry) { return entry.record == &moduleData; });
        if (known)
            return;
        m_frameUpdateObservers.push_back({ &moduleData, module, observer, module->methodQueue() });
        // The loop is read under the same lock as the list. Either no loop is set yet, and the
        // first frame after addToRunLoop sees this observer, or the loop is known here and an
        // update is queued below.
        runLoop = m_runLoop.lock();
    }
    std::weak_ptr<ZPRDisplayLink> weakThis = weak_from_this();
    // Installed outside m_lock, because the callback re-enters observerPauseDidChange, which takes
    // that lock.
    observer->setPauseCallback([weakThis] {
        if (auto self = weakThis.lock())
            self->observerPauseDidChange();
    });
    // A running observer registered after frames began: the next turn of the loop resumes frames.
    if (!observer->isPaused() && runLoop) {
        runLoop->perform([self = shared_from_this()] { self->updateJSDisplayLinkState(); });
    }
}

void ZPRDisplayLink::observerPauseDidChange()
{
    // Any thread.
    std::shared_ptr<RunLoop> runLoop;
    {
        std::lock_guard lock(m_lock);
        runLoop = m_runLoop.lock();
    }
    if (!runLoop)
        return;
    if (runLoop->isCurrent()) {
        updateJSDisplayLinkState();
        return;
    }
    std::weak_ptr<ZPRDisplayLink> weakThis = weak_from_this();
    runLoop->perform([weakThis] {
        if (auto self = weakThis.lock())
            self->updateJSDisplayLinkState();
    });
}

void ZPRDisplayLink::addToRunLoop(const std::shared_ptr<RunLoop>& runLoop)
{
    {
        std::lock_guard lock(m_lock);
        m_runLoop = runLoop;
    }
    m_frameSource->addToRunLoop(runLoop);
}

void ZPRDisplayLink::invalidate()
{
    m_frameSource->invalidate();
}

std::vector<ZPRDisplayLink::Observer> ZPRDisplayLink::observers() const
{
    std::lock_guard lock(m_lock);
    return m_frameUpdateObservers;
}

void ZPRDisplayLink::jsThreadUpdate(DisplayLink& frameSource)
{
    // On the run loop's thread.
    ZPRFrameUpdate const update { frameSource.timestamp(), frameSource.duration() };
    // observers() returns a copy. Registration may therefore run during this loop, and m_lock is
    // not held while observers are called.
    for (const Observer& entry : observers()) {
        std::shared_ptr<ZPRBridgeModule> module = entry.module.lock();
        if (!module || entry.observer->isPaused())
            continue;
        ZPRFrameUpdateObserver* observer = entry.observer;
        // The block captures module to keep it alive until the block runs on the queue, because
        // observer is a raw pointer into it.
        dispatchBlock([module, observer, update] { observer->didUpdateFrame(&update); }, entry.methodQueue);
    }
    updateJSDisplayLinkState();
}

void ZPRDisplayLink::updateJSDisplayLinkState()
{
    bool const anyRunning = std::ranges::any_of(observers(), [](const Observer& entry) {
        std::shared_ptr<ZPRBridgeModule> module = entry.module.lock();
        return module && !entry.observer->isPaused();
    });
    m_frameSource->setPaused(!anyRunning);
}

void ZPRDisplayLink::dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>& queue)
{
    if (!queue)
        return;
    if (ZPRIsScriptThreadQueue(queue)) {
        block();
        return;
    }
    queue->async(std::move(block));
}

} // namespace zephra
