#pragma once

// The topmost view of a tree shown on the screen. It holds the root view controller (whose view
// fills the window), the first responder of its tree and whether it is the key window.
//
// Threading: main queue only.

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

namespace zephra {

class TouchDelivery;

class Window : public View {
public:
    explicit Window(CGRect frame = {});
    ~Window() override;

    std::string className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    // Replaces the root controller; its view becomes the window's only controller view, sized to
    // the window.
    void setRootViewController(std::shared_ptr<ViewController>);

    // Makes this the key window (the one receiving keyboard input) and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<Window> keyWindow();

    // The responder of this tree that receives keyboard input, if any.
    Responder* firstResponder() const { return m_firstResponder; }
    // Called by responders of this window when they gain or give up first-responder status.
    bool makeFirstResponder(Responder*);
    void resignFirstResponderIfCurrent(Responder*);

    // Keyboard input from the window system (or a scripted replay): offered to the first
    // responder, then to each next responder up the chain, until one handles it. False when none
    // did (or there is no first responder).
    bool handleKeyPress(const KeyPress&);
    bool handleTextInput(std::string_view text);

    void layoutSubviews() override;

    // Touch input: the one entry point of every input source (the SDL window's mouse and touch
    // screen, scripted replay). finger names the finger (the mouse is one finger); point is in
    // this window's coordinates; timestamp in seconds. A Began hit tests the window and fixes the
    // touch's view and the recognizers that watch it; Moved, Ended and Cancelled go to the same
    // touch. Reports that do not fit (a move of a finger that is not down, a second Began of a
    // finger that is down) are ignored. Stationary is not a phase a source reports.
    void handleTouch(TouchPhase phase, uint64_t finger, CGPoint pointInWindow, double timestamp, TouchDetails details = {});
    // Cancels every touch in progress (the input source lost them, e.g. the window lost focus).
    void cancelAllTouches(double timestamp);
    // The touches in progress, in the order they began.
    const TouchSet& activeTouches() const;

private:
    friend class TouchDelivery;

    std::shared_ptr<ViewController> m_rootViewController;
    // Not owned; cleared when that responder resigns or its view leaves the window.
    Responder* m_firstResponder = nullptr;
    std::unique_ptr<TouchDelivery> m_touchDelivery;
};

} // namespace zephra
