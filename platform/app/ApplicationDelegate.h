#pragma once

// What the application loop asks of the application: the delegate builds everything once
// launching has finished, shows its window, and may take key commands before the window's
// responders see them.
//
// Threading: main thread only. Owner: the application loop, for the whole process.

#include "dynamic/dynamic.h"
#include "platform/ui/KeyPress.h"

#include <memory>

namespace zephra {

class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Called once, when the loop runs and the screen is known; launchOptions is null for a plain
    // start. The answer is the platform's to ignore (the loop runs either way).
    virtual bool didFinishLaunching(const dynamic& launchOptions) = 0;
    // The window the application shows (made during launch); none before.
    virtual std::shared_ptr<Window> window() const = 0;
    // A key press before it reaches the window's first responder; true when it was a command.
    virtual bool handleKeyCommand(const KeyPress&) { return false; }
    // After the window presented a frame that changed pixels.
    virtual void didPresentFrame() { }
};

} // namespace zephra
