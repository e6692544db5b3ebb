/*
 * Runs the main thread's turns over SDL. The constructor registers a private SDL event type and
 * installs a wake handler on the main run loop that pushes one such event; a shared atomic flag,
 * cleared when that event is dispatched, keeps a burst of posts to a single queued event. runOnce
 * waits in SDL, or in the run loop when headless or on a driver without a window system. It then
 * dispatches every queued event, runs due work once and presents the window. Mouse and finger
 * events pass through the PointerTranslator, whose sink is sendTouch; key events pass through
 * keyName, then the command handler, then the content.
 */
#include "platform/sdl/SdlEventLoop.h"

#include "platform/app/AppState.h"
#include "platform/graphics/Color.h"
#include "platform/runloop/RunLoop.h"
#include "platform/sdl/SdlLibrary.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace zephra {

namespace {

double steadySeconds()
{
    // Steady-clock seconds, the clock PointerTouch timestamps are defined on; SDL's own event
    // timestamps are not used.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The key's name as keyboard input names it; empty for keys nothing handles (modifiers alone).
std::string keyName(SDL_Keycode code)
{
    // Names for keys that are not their own printable character; Space maps to " " because the
    // printable check below starts at 33.
    static const struct {
        SDL_Keycode code;
        const char* name;
    } kNamed[] = {
        { SDLK_RETURN, "Enter" }, { SDLK_KP_ENTER, "Enter" }, { SDLK_BACKSPACE, "Backspace" },
        { SDLK_TAB, "Tab" }, { SDLK_ESCAPE, "Escape" }, { SDLK_DELETE, "Delete" },
        { SDLK_LEFT, "ArrowLeft" }, { SDLK_RIGHT, "ArrowRight" }, { SDLK_UP, "ArrowUp" },
        { SDLK_DOWN, "ArrowDown" }, { SDLK_HOME, "Home" }, { SDLK_END, "End" },
        { SDLK_PAGEUP, "PageUp" }, { SDLK_PAGEDOWN, "PageDown" }, { SDLK_SPACE, " " },
    };
    for (const auto& named : kNamed) {
        if (named.code == code)
            return named.name;
    }
    // SDL keycodes for printable ASCII are the characters themselves, so SDLK_a gives "a" in lower
    // case whatever Shift is doing.
    if (code > 32 && code < 127)
        return std::string(1, char(code));
    // Modifiers alone give an empty name, which dispatchKey treats as no key; any other key takes
    // SDL's name for it.
    switch (code) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        return {};
    default:
        return sdl().GetKeyName(code);
    }
}

} // namespace

// Only the dark flag is replaced and the rest of the current appearance kept; asking for the
// appearance already in force changes nothing and returns false.
bool applySystemAppearance(SystemAppearance appearance)
{
    ZPRColorAppearance colours = ZPRCurrentColorAppearance();
    bool dark = appearance == SystemAppearance::Dark;
    if (colours.dark == dark)
        return false;
    colours.dark = dark;
    ZPRSetCurrentColorAppearance(colours);
    return true;
}

SdlEventLoop::SdlEventLoop(SdlWindow* window, AppState& appState)
    : m_window(window)
    , m_appState(appState)
    , m_pointers([this](const PointerTouch& touch) { sendTouch(touch); })
    , m_wakePending(std::make_shared<std::atomic<bool>>(false))
{
    // Headless: m_wakeEventType stays 0, no wake handler is installed and the appearance is not
    // read.
    if (!m_window)
        return;
    m_wakeEventType = sdl().RegisterEvents(1);
    const char* driver = sdl().GetCurrentVideoDriver();
    // A null driver name counts as a real window system; only the offscreen and dummy drivers move
    // the wait to the run loop.
    m_waitsInSdl = !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
    // Work posted to the main run loop from any thread wakes SDL's wait; one wake-up event at a
    // time is enough, since a turn runs everything that is due.
    RunLoop::main()->setWakeHandler([pending = m_wakePending, type = m_wakeEventType] {
        // exchange returns the old value: while a wake event is queued and undispatched, further
        // posts push nothing.
        if (pending->exchange(true))
            return;
        SDL_Event event {};
        event.type = type;
        // A failed push clears the flag again, so the next post tries once more instead of
        // assuming an event is queued.
        if (sdl().PushEvent(&event) != 1)
            pending->store(false);
    });
    updateAppearance();
}

SdlEventLoop::~SdlEventLoop()
{
    if (m_window)
        RunLoop::main()->setWakeHandler(nullptr);
}

std::optional<Clock::Duration> SdlEventLoop::waitFor(std::optional<Clock::Duration> maxWait) const
{
    std::optional<Clock::Duration> wait = maxWait;
    if (std::optional<Clock::TimePoint> deadline = RunLoop::main()->nextDeadline()) {
        // A deadline already past gives zero, not a negative wait; the shorter bound wins, e.g.
        // maxWait 20 s with a timer due in 5 ms waits 5 ms.
        Clock::Duration untilDeadline = std::max<Clock::Duration>(Clock::Duration::zero(), *deadline - std::chrono::steady_clock::now());
        wait = wait ? std::min(*wait, untilDeadline) : untilDeadline;
    }
    return wait;
}

bool SdlEventLoop::runOnce(std::optional<Clock::Duration> maxWait)
{
    ++m_turns;
    std::optional<Clock::Duration> wait = waitFor(maxWait);
    if (!m_window) {
        // Headless: the main run loop's own wait is the only one.
        RunLoop::main()->runOnce(wait.value_or(std::chrono::hours(24)));
        return !m_quitRequested;
    }

    SDL_Event event;
    if (m_waitsInSdl) {
        // Round the wait up to whole milliseconds, so a timer a fraction of a millisecond away is
        // waited for, not spun on.
        int timeout = -1;
        if (wait) {
            // e.g. 0.3 ms becomes 1 ms and 0 stays 0, which polls; long waits are clamped because
            // SDL takes an int, and -1 (no bound) waits indefinitely.
            auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
            timeout = int(std::min<decltype(milliseconds)>(milliseconds, INT_MAX));
        }
        // The event that ends SDL's wait is taken from the queue by the wait itself, so it is
        // dispatched here before the poll drains the rest.
        if (sdl().WaitEventTimeout(&event, timeout))
            dispatch(event);
    } else {
        // A driver with no window system behind it: nothing arrives in SDL's queue but what this
        // process puts there, so the main run loop's own wait (woken by every post) stands in
        // for SDL's, which would poll.
        RunLoop::main()->runOnce(wait.value_or(std::chrono::hours(24)));
    }
    while (sdl().PollEvent(&event))
        dispatch(event);
    // Zero wait: runs what is due now, including work whose wake-up ended the wait, without
    // blocking again.
    RunLoop::main()->runOnce(Clock::Duration::zero());
    // Presents on every turn; an empty damage rectangle means no pixels changed, and
    // framePresented is called only when some did.
    if (!m_window->presentFrame().isEmpty() && m_handlers.framePresented)
        m_handlers.framePresented();
    return !m_quitRequested;
}

void SdlEventLoop::run()
{
    while (runOnce()) { }
}

void SdlEventLoop::dispatch(const SDL_Event& event)
{
    // Clearing the flag lets the next post push a fresh wake event; the posted tasks themselves
    // run later in the turn.
    if (m_wakeEventType && event.type == m_wakeEventType) {
        m_wakePending->store(false);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        requestQuit();
        return;
    case SDL_WINDOWEVENT:
        dispatchWindowEvent(event);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Mouse events SDL makes from touch-screen fingers arrive as fingers already.
        if (event.button.which == SDL_TOUCH_MOUSEID || !m_window)
            return;
        // Only the left button is primary; any other button is Other, which the translator
        // ignores.
        MouseButton button = event.button.button == SDL_BUTTON_LEFT ? MouseButton::Primary : MouseButton::Other;
        CGPoint point = m_window->pointFromScreenCoordinates(event.button.x, event.button.y);
        if (event.type == SDL_MOUSEBUTTONDOWN)
            m_pointers.mouseDown(button, point, steadySeconds());
        else
            m_pointers.mouseUp(button, point, steadySeconds());
        return;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || !m_window)
            return;
        m_pointers.mouseMoved(m_window->pointFromScreenCoordinates(event.motion.x, event.motion.y), steadySeconds());
        return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (!m_window)
            return;
        // Finger positions are fractions of the window.
        CGSize size = m_window->sizeInPoints();
        // e.g. x 0.5 in a window 100 points wide is 50 points.
        CGPoint point { event.tfinger.x * size.width, event.tfinger.y * size.height };
        int64_t finger = event.tfinger.fingerId;
        if (event.type == SDL_FINGERDOWN)
            m_pointers.fingerDown(finger, point, steadySeconds());
        else if (event.type == SDL_FINGERMOTION)
            m_pointers.fingerMoved(finger, point, steadySeconds());
        else
            m_pointers.fingerUp(finger, point, steadySeconds());
        return;
    }
    case SDL_KEYDOWN:
        dispatchKey(event);
        return;
    case SDL_TEXTINPUT:
        if (m_window && m_window->content())
            m_window->content()->handleTextInput(event.text.text);
        return;
    default:
        return;
    }
}

void SdlEventLoop::dispatchWindowEvent(const SDL_Event& event)
{
    // Events for other windows are dropped, so their focus or closing leaves this application's
    // state alone.
    if (!m_window || event.window.windowID != m_window->windowID())
        return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The handler runs only when windowSizeChanged returns true.
        if (m_window->windowSizeChanged() && m_handlers.resized)
            m_handlers.resized(m_window->sizeInPoints());
        return;
    case SDL_WINDOWEVENT_EXPOSED:
        m_window->presentAgain();
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_appState.becomeActive();
        updateAppearance();
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A touch whose up may never arrive is ended here, at its last point, before the state
        // changes.
        m_pointers.cancelAll(steadySeconds());
        m_appState.resignActive();
        return;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        m_pointers.cancelAll(steadySeconds());
        m_appState.enterBackground();
        return;
    case SDL_WINDOWEVENT_RESTORED:
        m_appState.enterForeground();
        return;
    case SDL_WINDOWEVENT_CLOSE:
        // Only sets the flag: the current turn still finishes, presenting included, before runOnce
        // returns false.
        requestQuit();
        return;
    default:
        return;
    }
}

void SdlEventLoop::dispatchKey(const SDL_Event& event)
{
    KeyPress press;
    // Shift or Ctrl pressed alone reaches neither the command handler nor the content.
    press.key = keyName(event.key.keysym.sym);
    if (press.key.empty())
        return;
    Uint16 modifiers = event.key.keysym.mod;
    // Each mask covers both sides, so left and right keys set the same flag; e.g. KMOD_LCTRL gives
    // { false, true, false, false }.
    press.modifiers = { (modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0, (modifiers & KMOD_ALT) != 0, (modifiers & KMOD_GUI) != 0 };
    // A command handler that returns true consumes the key; otherwise the content's handleKeyPress
    // gets it.
    if (m_handlers.keyCommand && m_handlers.keyCommand(press))
        return;
    if (m_window && m_window->content())
        m_window->content()->handleKeyPress(press);
}

void SdlEventLoop::sendTouch(const PointerTouch& touch)
{
    if (m_handlers.touch)
        m_handlers.touch(touch);
}

bool SdlEventLoop::updateAppearance()
{
    SystemAppearance appearance = currentSystemAppearance();
    // m_appearance remembers the last value read, so an unchanged system appearance returns early
    // without touching colours.
    if (m_appearance == appearance)
        return false;
    m_appearance = appearance;
    // Also false when colours already matched, e.g. ApplicationMain applied the same appearance
    // before the loop existed; the tree is then not told.
    if (!applySystemAppearance(appearance))
        return false;
    if (m_window && m_window->content())
        m_window->content()->appearanceDidChange();
    return true;
}

} // namespace zephra
