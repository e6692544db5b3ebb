/*
 * Provides two ways to turn the main thread. The headless pump only runs the main run loop. The
 * windowed pump owns an SDL window and an SdlEventLoop bound to it, and its attach routes the key
 * window's touches and the reload key command. makeWindowedPump starts SDL video and opens the
 * window, stopping video again if opening fails, so each successful start is matched by the stop
 * in WindowedPump's destructor.
 */
#include "tools/zephra-run/MainLoopPump.h"

#include "Zephra/Base/Bridge/ZPRReloadCommand.h"
#include "host/ZPRAppDelegate.h"
#include "platform/app/AppState.h"
#include "platform/runloop/RunLoop.h"
#include "platform/sdl/SdlEventLoop.h"
#include "platform/sdl/SdlVideo.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/WindowTouches.h"
#include "platform/ui/Window.h"
#include "tools/zephra-run/RunOptions.h"

namespace zephra {

namespace {

class HeadlessPump final : public MainLoopPump {
public:
    bool runOnce(Clock::Duration timeout) override
    {
        RunLoop::main()->runOnce(timeout);
        // There is no window to close, so this never reports one; a headless run ends only through
        // the host's deadline, stop or idle checks.
        return true;
    }
};

class WindowedPump final : public MainLoopPump {
public:
    explicit WindowedPump(std::unique_ptr<SdlWindow> window)
        : m_window(std::move(window))
        , m_loop(m_window.get(), AppState::shared())
    {
    }

    ~WindowedPump() override
    {
        // The window is destroyed before SDL video stops.
        m_window.reset();
        SdlVideo::stop();
    }

    void attach() override
    {
        std::shared_ptr<Window> content = Window::keyWindow();
        m_window->setContent(content);
        SdlEventLoop::Handlers handlers;
        // With no key window, no touch handler is set, so touches reach nothing.
        if (content)
            handlers.touch = [content](const PointerTouch& touch) { deliverTouch(*content, touch); };
        handlers.keyCommand = [](const KeyPress& press) {
            // Only the reload command is handled here, returning true after it triggers a reload;
            // every other press returns false.
            if (!ZPRIsReloadKeyCommand(press))
                return false;
            ZPRTriggerReload(std::string("Reload from the window (Ctrl+R)"));
            return true;
        };
        m_loop.setHandlers(std::move(handlers));
    }

    bool runOnce(Clock::Duration timeout) override { return m_loop.runOnce(timeout); }

private:
    std::unique_ptr<SdlWindow> m_window;
    SdlEventLoop m_loop;
};

} // namespace

std::unique_ptr<MainLoopPump> makeHeadlessPump()
{
    return std::make_unique<HeadlessPump>();
}

std::variant<std::unique_ptr<MainLoopPump>, std::string> makeWindowedPump(const RunOptions& options)
{
    if (std::optional<std::string> error = SdlVideo::start())
        return *error;
    auto opened = SdlWindow::open({ "zephra-run: " + options.moduleName, { options.width, options.height }, options.scale, true });
    if (auto* error = std::get_if<std::string>(&opened)) {
        SdlVideo::stop();
        return *error;
    }
    return std::unique_ptr<MainLoopPump>(std::make_unique<WindowedPump>(std::move(std::get<std::unique_ptr<SdlWindow>>(opened))));
}

} // namespace zephra
