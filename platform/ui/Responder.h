#pragma once

// An object in the responder chain: views, their controllers and windows. The chain runs from a
// view to its controller (when it is the controller's view), then to its superview, up to the window.
//
// Threading: main queue only.

#include "platform/ui/KeyPress.h"
#include "platform/ui/Touch.h"

#include <memory>
#include <string_view>

namespace zephra {

class TouchEvent;

class Responder {
public:
    virtual ~Responder() = default;

    // The next object up the chain, or none at its end.
    virtual Responder* nextResponder() const { return nullptr; }

    // First responder: the one object of a window that receives keyboard input.
    virtual bool canBecomeFirstResponder() const { return false; }
    // Answers whether this is now the first responder.
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Answers whether this is no longer the first responder.
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Keyboard input, offered to the first responder and then up the chain until one answers
    // that it handled it.
    virtual bool pressKey(const KeyPress&) { return false; }
    // Text typed (UTF-8), after any composition the window system does.
    virtual bool insertText(std::string_view) { return false; }

    // Touches of this responder's view (the window calls these on the view a touch began on). By
    // default each passes the call up the chain.
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);
};

} // namespace zephra
