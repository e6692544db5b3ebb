// The SDL window and loop on SDL's offscreen video driver: real SDL windows, renderers and event
// queues, without a display.

#include "platform/app/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/sdl/SdlEventLoop.h"
#include "platform/sdl/SdlVideo.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace zephra {
namespace {

// Expected colours in the opaque ARGB form that presentedPixel returns.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// A view that takes keyboard input and keeps it.
class KeyCatcher : public View {
public:
    using View::View;
    // Lets the key test make the box the first responder, the target of key presses and text from
    // the loop.
    bool canBecomeFirstResponder() const override { return true; }
    // Returning true marks the key as handled; the box records each name it receives.
    bool pressKey(const KeyPress& press) override
    {
        keys.push_back(press.key);
        return true;
    }
    bool insertText(std::string_view text) override
    {
        typed += text;
        return true;
    }
    std::vector<std::string> keys;
    std::string typed;
};

// Each test starts SDL video on the offscreen driver and opens a 100 x 80 point window at scale 2,
// showing a white Window with a red 10-point KeyCatcher at (20, 10).
class SdlWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before SdlVideo::start so SDL chooses the offscreen driver, which needs no display;
        // the 1 overwrites any driver already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::optional<std::string> error = SdlVideo::start();
        // A failed ASSERT in SetUp skips the test body, so no test runs without a window.
        ASSERT_FALSE(error) << *error;
        auto opened = SdlWindow::open({ "test", { 100, 80 }, 2, true });
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SdlWindow>>(opened)) << std::get<std::string>(opened);
        sdlWindow = std::move(std::get<std::unique_ptr<SdlWindow>>(opened));
        content = std::make_shared<Window>();
        content->setBackgroundColor(ZPRColor(ZPRRGBA::fromARGB(kWhite)));
        box = std::make_shared<KeyCatcher>(CGRect { 20, 10, 10, 10 });
        box->setBackgroundColor(ZPRColor(ZPRRGBA::fromARGB(kRed)));
        content->addSubview(box);
        content->makeKeyAndVisible();
        sdlWindow->setContent(content);
    }
    void TearDown() override
    {
        // The window is destroyed before SDL video is stopped.
        sdlWindow.reset();
        SdlVideo::stop();
    }

    // The pixel the window's framebuffer holds at (x, y), as opaque ARGB.
    uint32_t presentedPixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow->sdlWindow());
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        // Points outside the surface give 0, which matches none of the colour constants.
        if (!surface || x >= surface->w || y >= surface->h)
            return 0;
        const auto* row = static_cast<const unsigned char*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        uint32_t pixel = 0;
        // Converts a single pixel from the surface's own format to ARGB8888, so the comparison
        // does not depend on the driver's pixel layout.
        EXPECT_EQ(SDL_ConvertPixels(1, 1, surface->format->format, row + size_t(x) * surface->format->BytesPerPixel, surface->pitch,
                      SDL_PIXELFORMAT_ARGB8888, &pixel, 4),
            0)
            << SDL_GetError();
        return pixel | 0xFF000000u;
    }

    SDL_Event windowEvent(SDL_WindowEventID id)
    {
        // Aimed at this window's ID, which dispatchWindowEvent requires before acting.
        SDL_Event event {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = sdlWindow->windowID();
        event.window.event = id;
        return event;
    }

    std::unique_ptr<SdlWindow> sdlWindow;
    std::shared_ptr<Window> content;
    std::shared_ptr<KeyCatcher> box;
};

TEST_F(SdlWindowTest, PresentsTheTreeAndUploadsOnlyDamagedPixels)
{
    // 100 x 80 points at scale 2.
    EXPECT_EQ(Screen::main().bounds(), (CGRect { 0, 0, 100, 80 }));
    EXPECT_EQ(Screen::main().scale(), 2);
    PixelRect first = sdlWindow->presentFrame();
    // The first frame damages everything: 100 x 80 points at scale 2 is 200 x 160 pixels.
    EXPECT_EQ(first, (PixelRect { 0, 0, 200, 160 }));
    // Pixel (45, 25) is point (22.5, 12.5), inside the box spanning 20–30 by 10–20; pixel (5, 5)
    // is background.
    EXPECT_EQ(presentedPixel(45, 25), kRed);
    EXPECT_EQ(presentedPixel(5, 5), kWhite);

    // Nothing changed: nothing is painted, uploaded or presented.
    uint64_t presented = sdlWindow->framesPresented();
    EXPECT_TRUE(sdlWindow->presentFrame().isEmpty());
    EXPECT_EQ(sdlWindow->framesPresented(), presented);

    box->setBackgroundColor(ZPRColor(ZPRRGBA::fromARGB(kBlue)));
    PixelRect damaged = sdlWindow->presentFrame();
    EXPECT_FALSE(damaged.isEmpty());
    // The box is 20 x 20 pixels; 24 x 24 allows a small margin around it.
    EXPECT_LE(damaged.width * damaged.height, 24 * 24) << "more than the box was uploaded";
    EXPECT_EQ(presentedPixel(45, 25), kBlue);
    EXPECT_EQ(presentedPixel(5, 5), kWhite);
}

TEST_F(SdlWindowTest, ResizeFollowsToTheScreenAndTheWindow)
{
    SdlEventLoop loop(sdlWindow.get(), AppState::shared());
    std::optional<CGSize> resized;
    SdlEventLoop::Handlers handlers;
    handlers.resized = [&](CGSize size) { resized = size; };
    loop.setHandlers(handlers);
    // 300 x 100 pixels at scale 2 is 150 x 50 points, which the handler, the main screen and the
    // content's frame must all report.
    SDL_SetWindowSize(sdlWindow->sdlWindow(), 300, 100);
    loop.dispatchForTesting(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
    ASSERT_TRUE(resized);
    EXPECT_EQ(*resized, (CGSize { 150, 50 }));
    EXPECT_EQ(Screen::main().bounds(), (CGRect { 0, 0, 150, 50 }));
    EXPECT_EQ(content->frame(), (CGRect { 0, 0, 150, 50 }));
    // After the resize the whole new surface is damaged.
    EXPECT_EQ(sdlWindow->presentFrame(), (PixelRect { 0, 0, 300, 100 }));
}

TEST_F(SdlWindowTest, FocusAndMinimiseMoveTheApplicationState)
{
    // A private notification centre and AppState keep notifications from other tests out of the
    // count.
    NotificationCenter center;
    AppState appState(center);
    std::vector<std::string> posted;
    std::vector<ObserverToken> tokens;
    for (std::string_view name : { kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
             kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification })
        tokens.push_back(center.addObserver(std::string(name), nullptr, [&](const Notification& n) { posted.push_back(n.name); }));
    SdlEventLoop loop(sdlWindow.get(), appState);

    // The order walks active, inactive, background, foreground, active, with each step posting
    // exactly one notification.
    for (SDL_WindowEventID id : { SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED })
        loop.dispatchForTesting(windowEvent(id));
    std::vector<std::string> expected {
        std::string(kApplicationWillResignActiveNotification),
        std::string(kApplicationDidEnterBackgroundNotification),
        std::string(kApplicationWillEnterForegroundNotification),
        std::string(kApplicationDidBecomeActiveNotification),
    };
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(appState.state(), ApplicationState::Active);

    SDL_Event otherWindow = windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // An ID offset by 1000 names no window in this test, so the event must be ignored.
    otherWindow.window.windowID += 1000;
    loop.dispatchForTesting(otherWindow);
    EXPECT_EQ(appState.state(), ApplicationState::Active) << "another window's focus is not ours";

    loop.dispatchForTesting(windowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(loop.isQuitRequested());
}

TEST_F(SdlWindowTest, KeysGoToCommandsFirstThenTheFirstResponder)
{
    SdlEventLoop loop(sdlWindow.get(), AppState::shared());
    std::vector<KeyPress> commands;
    SdlEventLoop::Handlers handlers;
    handlers.keyCommand = [&](const KeyPress& press) {
        commands.push_back(press);
        // Only Ctrl+R is taken as a command; every other key falls through.
        return press.modifiers.control && press.key == "r";
    };
    loop.setHandlers(handlers);
    auto key = [](SDL_Keycode code, Uint16 modifiers) {
        SDL_Event event {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = code;
        event.key.keysym.mod = modifiers;
        return event;
    };
    // Without a first responder keys reach nobody but the command handler.
    loop.dispatchForTesting(key(SDLK_a, KMOD_NONE));
    EXPECT_TRUE(box->keys.empty());

    ASSERT_TRUE(box->becomeFirstResponder());
    // Ctrl+R is consumed, Enter falls through to the box, and Shift alone has an empty name, so
    // commands ends up holding a, r and Enter.
    loop.dispatchForTesting(key(SDLK_r, KMOD_LCTRL));
    loop.dispatchForTesting(key(SDLK_RETURN, KMOD_NONE));
    loop.dispatchForTesting(key(SDLK_LSHIFT, KMOD_LSHIFT));
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    // Text input goes to the content's handleTextInput directly, without keyName or the command
    // handler.
    std::strcpy(text.text.text, "hé");
    loop.dispatchForTesting(text);

    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1], (KeyPress { "r", { false, true, false, false } }));
    EXPECT_EQ(box->keys, (std::vector<std::string> { "Enter" })) << "Ctrl+R was a command; Shift alone is no key";
    EXPECT_EQ(box->typed, "hé");
}

TEST_F(SdlWindowTest, MouseInputBecomesOneTouchInPoints)
{
    SdlEventLoop loop(sdlWindow.get(), AppState::shared());
    std::vector<PointerTouch> touches;
    SdlEventLoop::Handlers handlers;
    handlers.touch = [&](const PointerTouch& touch) { touches.push_back(touch); };
    loop.setHandlers(handlers);
    auto button = [](Uint32 type, int x, int y, Uint32 which) {
        SDL_Event event {};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        // which 0 is a real mouse; SDL_TOUCH_MOUSEID marks SDL's copy of a finger.
        event.button.which = which;
        return event;
    };
    SDL_Event motion {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 60;
    motion.motion.y = 40;
    motion.motion.state = SDL_BUTTON_LMASK;
    // At scale 2, window coordinates (40, 20) become (20, 10) in points.
    loop.dispatchForTesting(button(SDL_MOUSEBUTTONDOWN, 40, 20, 0));
    // SDL's copy of a touch-screen finger as a mouse press is not a second touch.
    loop.dispatchForTesting(button(SDL_MOUSEBUTTONDOWN, 40, 20, SDL_TOUCH_MOUSEID));
    loop.dispatchForTesting(motion);
    loop.dispatchForTesting(button(SDL_MOUSEBUTTONUP, 60, 40, 0));
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[0].phase, PointerPhase::Began);
    EXPECT_EQ(touches[0].point, (CGPoint { 20, 10 }));
    EXPECT_EQ(touches[1].phase, PointerPhase::Moved);
    EXPECT_EQ(touches[1].point, (CGPoint { 30, 20 }));
    EXPECT_EQ(touches[2].phase, PointerPhase::Ended);
    // All three share the mouse's finger number, so the drag is one touch.
    for (const PointerTouch& touch : touches)
        EXPECT_EQ(touch.finger, touches[0].finger);
}

TEST_F(SdlWindowTest, WorkPostedFromAnotherThreadWakesTheWait)
{
    SdlEventLoop loop(sdlWindow.get(), AppState::shared());
    // A first turn with zero wait drains anything already queued, so the wake-up count starts at
    // zero.
    loop.runOnce(std::chrono::milliseconds(0));
    uint32_t wake = loop.wakeEventType();
    auto queuedWakeUps = [wake] {
        SDL_Event events[4];
        // SDL_PEEKEVENT counts matching events without removing them, and only the wake type is
        // counted.
        return SDL_PeepEvents(events, 4, SDL_PEEKEVENT, wake, wake);
    };
    ASSERT_EQ(queuedWakeUps(), 0);

    int ran = 0;
    std::thread poster([&] {
        // Posting from another thread goes through the wake handler the loop installed.
        RunLoop::main()->perform([&] { ++ran; });
        RunLoop::main()->perform([&] { ++ran; });
    });
    poster.join();
    // The first task put one wake-up into SDL's queue, where the loop's wait sees it; the second
    // found one pending and added none.
    EXPECT_EQ(queuedWakeUps(), 1);
    // On the offscreen driver this wait happens in the run loop, where both tasks are due; the
    // poll that follows removes the wake event and clears the flag.
    loop.runOnce(std::chrono::seconds(20));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(queuedWakeUps(), 0);
}

TEST(SdlEventLoopHeadless, RunsTheMainRunLoopWithoutSdl)
{
    // A null window is headless: no wake handler, no SDL calls.
    SdlEventLoop loop(nullptr, AppState::shared());
    int ran = 0;
    RunLoop::main()->perform([&] { ++ran; });
    // Returns true because no quit was requested; the posted task is due, so the wait ends early.
    EXPECT_TRUE(loop.runOnce(std::chrono::seconds(20)));
    EXPECT_EQ(ran, 1);
    loop.requestQuit();
    // After requestQuit the turn still runs but returns false; the zero wait keeps it from
    // blocking.
    EXPECT_FALSE(loop.runOnce(std::chrono::milliseconds(0)));
}

} // namespace
} // namespace zephra
