#pragma once

// The main thread's loop when SDL delivers the window system's events. One turn waits for an SDL
// event or for the main run loop's next work (its tasks, its timers, the display links on it),
// whichever comes first, with no busy waiting: the wait's timeout is the run loop's next
// deadline, and work posted from another thread wakes the wait with an SDL event of its own. The
// turn then hands the events out, runs the main run loop's due work once, and presents the
// window's damaged pixels. While nothing changes the loop sleeps in SDL and wakes not at all.
//
// Events go to: the pointer translator (mouse and fingers become touches, handed to the touch
// handler), the key command handler and then the window's first responder (keys and text), the
// application state (focus gained: active; focus lost: inactive; minimised: background;
// restored: foreground), the appearance (read again when focus comes back; a change resolves every
// view's colours again and tells the tree), and the window (resizes, exposure). The close button
// asks the loop to quit.
//
// Without a window (headless) the same turn waits on the main run loop itself and SDL is not used;
// so does a window on SDL's offscreen driver, where SDL's own wait would poll every millisecond.
//
// Threading: main thread only; the wake-up it installs on the main run loop may be called from any
// thread and touches only an atomic and SDL's thread-safe event queue.

#include "platform/graphics/Geometry.h"
#include "platform/runloop/Clock.h"
#include "platform/sdl/PointerTranslator.h"
#include "platform/sdl/SystemAppearance.h"
#include "platform/ui/KeyPress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

union SDL_Event;

namespace zephra {

class AppState;
class SdlWindow;

// Resolves colours for the appearance from now on; true when that changed them. Views already
// drawn are not told (SdlEventLoop::updateAppearance tells the window's tree).
bool applySystemAppearance(SystemAppearance);

class SdlEventLoop {
public:
    struct Handlers {
        // Every touch the pointer input makes; none: touches are dropped.
        std::function<void(const PointerTouch&)> touch;
        // Asked first for every key press; true when it took the key as a command (Ctrl+R).
        std::function<bool(const KeyPress&)> keyCommand;
        // After the window changed its size in points.
        std::function<void(CGSize)> resized;
        // After a frame that changed pixels was presented.
        std::function<void()> framePresented;
    };

    // window may be null (headless). appState is moved by the window's focus and minimising.
    SdlEventLoop(SdlWindow* window, AppState& appState);
    ~SdlEventLoop();
    SdlEventLoop(const SdlEventLoop&) = delete;
    SdlEventLoop& operator=(const SdlEventLoop&) = delete;

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // One turn, waiting at most maxWait (none: as long as nothing happens). False once the loop
    // was asked to quit.
    bool runOnce(std::optional<Clock::Duration> maxWait = std::nullopt);
    // Turns until asked to quit.
    void run();
    void requestQuit() { m_quitRequested = true; }
    bool isQuitRequested() const { return m_quitRequested; }

    // Applies the system's appearance now (done at start and on focus); true when it changed.
    bool updateAppearance();

    // The SDL event type this loop wakes itself with (for tests that count wake-ups).
    uint32_t wakeEventType() const { return m_wakeEventType; }
    uint64_t turnsForTesting() const { return m_turns; }
    // Hands one SDL event to the loop as if SDL had delivered it.
    void dispatchForTesting(const SDL_Event& event) { dispatch(event); }

private:
    void dispatch(const SDL_Event&);
    void dispatchWindowEvent(const SDL_Event&);
    void dispatchKey(const SDL_Event&);
    void sendTouch(const PointerTouch&);
    std::optional<Clock::Duration> waitFor(std::optional<Clock::Duration> maxWait) const;

    SdlWindow* m_window; // Not owned; outlives the loop.
    AppState& m_appState;
    Handlers m_handlers;
    PointerTranslator m_pointers;
    uint32_t m_wakeEventType = 0;
    // False for drivers without a window system (offscreen), whose wait would poll.
    bool m_waitsInSdl = true;
    // Shared with the run loop's wake handler, which may outlive this loop for a moment.
    std::shared_ptr<std::atomic<bool>> m_wakePending;
    std::optional<SystemAppearance> m_appearance;
    bool m_quitRequested = false;
    uint64_t m_turns = 0;
};

} // namespace zephra
