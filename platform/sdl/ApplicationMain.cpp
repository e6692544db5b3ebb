#include "platform/sdl/ApplicationMain.h"

#include "platform/app/AppState.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/log/SystemLog.h"
#include "platform/sdl/SdlEventLoop.h"
#include "platform/sdl/SdlVideo.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/WindowTouches.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace zephra {

namespace {

void log(SystemLogType type, const std::string& message)
{
    writeSystemLog("platform", "application", type, message);
}

} // namespace

int ApplicationMain(const ApplicationOptions& options, const std::function<std::shared_ptr<ApplicationDelegate>()>& makeDelegate)
{
    bool windowed = !options.headless && isDisplayAvailable();
    // The screen as the window will have it, and the desktop's appearance, before the delegate
    // builds anything: the delegate launches first, so that the engine starts loading and running
    // the script while SDL (and the thirty-odd libraries it brings) loads and opens the window
    // here. Opening the window confirms the screen, or corrects it as any resize would.
    Screen::main().setBounds({ 0, 0, options.size.width, options.size.height });
    Screen::main().setScale(options.scale);
    if (windowed)
        applySystemAppearance(currentSystemAppearance());

    std::shared_ptr<ApplicationDelegate> delegate = makeDelegate();
    delegate->didFinishLaunching(nullptr);

    std::unique_ptr<SdlWindow> sdlWindow;
    if (windowed) {
        if (std::optional<std::string> error = SdlVideo::start()) {
            log(SystemLogType::Error, *error + "; running without a window");
            windowed = false;
        }
    }
    if (windowed) {
        auto opened = SdlWindow::open({ options.title, options.size, options.scale, true });
        if (auto* error = std::get_if<std::string>(&opened)) {
            log(SystemLogType::Error, *error + "; running without a window");
            SdlVideo::stop();
            windowed = false;
        } else {
            sdlWindow = std::move(std::get<std::unique_ptr<SdlWindow>>(opened));
        }
    }
    if (!windowed) {
        // A window that failed half-way may have changed the screen already.
        Screen::main().setBounds({ 0, 0, options.size.width, options.size.height });
        Screen::main().setScale(options.scale);
    }

    SdlEventLoop loop(sdlWindow.get(), AppState::shared());
    std::shared_ptr<Window> window = delegate->window();
    CGRect bounds = Screen::main().bounds();
    char shown[160];
    std::snprintf(shown, sizeof shown, "Showing the window: %g x %g points at scale %g (%s)", bounds.width, bounds.height,
        Screen::main().scale(), windowed ? "windowed" : "headless");
    log(SystemLogType::Info, shown);
    if (sdlWindow && window) {
        sdlWindow->setContent(window);
        loop.setHandlers({
            .touch = [window](const PointerTouch& touch) { deliverTouch(*window, touch); },
            .keyCommand = [delegate](const KeyPress& press) { return delegate->handleKeyCommand(press); },
            .resized = {},
            .framePresented = [delegate] { delegate->didPresentFrame(); },
        });
    }
    loop.run();
    AppState::shared().terminate();
    return 0;
}

} // namespace zephra
