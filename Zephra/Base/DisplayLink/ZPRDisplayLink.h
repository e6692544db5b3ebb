#pragma once

// Frame callbacks for modules. Each bridge owns one ZPRDisplayLink: a platform frame source that the
// bridge adds to the JavaScript thread's run loop once the bundle has run. On every frame it calls
// each registered frame-update observer that is not paused, handing all of them the same
// ZPRFrameUpdate; when every observer is paused it pauses the frame source, so an idle application
// does not wake the JavaScript thread at display rate. Observers report changes of their paused
// state through the callback the display link gives them at registration.
//
// Threading: registration from any thread; frames, and the pause-state updates they and the pause
// callbacks cause, run on the run loop the display link was added to (the JavaScript thread). A
// pause callback may be called from any thread. Owner: the bridge (shared, so that pause callbacks
// can hold it weakly); invalidate() during teardown, on the JavaScript thread.

#include "platform/displaylink/DisplayLink.h"
#include "platform/runloop/Clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zephra {

class DispatchQueue;
class RunLoop;
class ZPRBridgeModule;
class ZPRModuleData;

// One frame: its boundary on the display link's clock (seconds since that clock's epoch, the
// steady clock that the script's performance clock also reads) and the time between two frames.
struct ZPRFrameUpdate {
    double timestamp = 0;
    double deltaTime = 0;
};

// A module that wants a call on every frame while it is not paused.
class ZPRFrameUpdateObserver {
public:
    virtual ~ZPRFrameUpdateObserver() = default;
    // One frame's work; null when the observer calls itself outside a frame.
    virtual void didUpdateFrame(const ZPRFrameUpdate* update) = 0;
    // True while the observer needs no frames. Any thread.
    virtual bool isPaused() const = 0;
    // Set by the display link at registration; the observer calls it whenever isPaused() changes,
    // from any thread.
    virtual void setPauseCallback(std::function<void()> callback) = 0;
};

class ZPRDisplayLink : public std::enable_shared_from_this<ZPRDisplayLink> {
    struct Passkey { };

public:
    static std::shared_ptr<ZPRDisplayLink> create(std::shared_ptr<Clock> clock = Clock::steady(),
        Clock::Duration frameDuration = DisplayLink::kDefaultFrameDuration);
    explicit ZPRDisplayLink(Passkey);
    ~ZPRDisplayLink();

    // Any thread. Registers the module when it is a frame-update observer and its record is not
    // registered yet; gives it its pause callback.
    void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>& module, ZPRModuleData& moduleData);

    // On the JavaScript thread, with its run loop: frames start (unpaused; the first frame pauses
    // the source when no observer needs frames).
    void addToRunLoop(const std::shared_ptr<RunLoop>& runLoop);
    // Stops frames for good.
    void invalidate();

    // On the run loop's thread: pauses the frame source unless some observer is not paused.
    void updateJSDisplayLinkState();

    // Runs a block for a queue the way frames reach observers: the script-thread marker runs it at
    // once on the calling thread, another queue gets it asynchronously, no queue drops it.
    static void dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>& queue);

    bool isFrameSourcePausedForTesting() const { return m_frameSource->isPaused(); }

private:
    struct Observer {
        const ZPRModuleData* record; // Identity only; never dereferenced after registration.
        std::weak_ptr<ZPRBridgeModule> module;
        ZPRFrameUpdateObserver* observer; // Valid while `module` is alive.
        std::shared_ptr<DispatchQueue> methodQueue;
    };

    // On the run loop's thread, once per frame.
    void jsThreadUpdate(DisplayLink& frameSource);
    // Called by an observer's pause callback, on any thread.
    void observerPauseDidChange();
    std::vector<Observer> observers() const;

    // Set once by create(), before the object is shared.
    std::shared_ptr<DisplayLink> m_frameSource;

    mutable std::mutex m_lock;
    std::vector<Observer> m_frameUpdateObservers; // Guarded by m_lock; registration order.
    std::weak_ptr<RunLoop> m_runLoop; // Guarded by m_lock; empty until addToRunLoop().
};

} // namespace zephra
