/*
 * Holds a window's root view controller and its first responder, records the single key window in
 * a file-wide weak pointer, and routes key presses and text input from the first responder up the
 * nextResponder chain until one accepts them. The root view is kept filling the window's bounds,
 * both when it is attached and on each layout pass.
 */
#include "platform/ui/Window.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/TouchDelivery.h"

namespace zephra {

namespace {
// The key window; only touched on the main queue.
std::weak_ptr<Window> s_keyWindow;
}

Window::Window(CGRect frame)
    : View(frame)
{
    m_isWindow = true;
}

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    assertOn(*mainQueue());
    // The same controller returns early, so its view is not removed and added again.
    if (m_rootViewController == controller)
        return;
    if (m_rootViewController && m_rootViewController->isViewLoaded()) {
        std::shared_ptr<View> oldView = m_rootViewController->view();
        // The old view is removed only while its superview is this window; a view placed elsewhere
        // is left where it is.
        if (oldView->superview().get() == this)
            oldView->removeFromSuperview();
    }
    m_rootViewController = std::move(controller);
    if (m_rootViewController) {
        std::shared_ptr<View> view = m_rootViewController->view();
        view->setFrame(bounds());
        addSubview(view);
    }
}

void Window::makeKeyAndVisible()
{
    assertOn(*mainQueue());
    // A weak pointer, so the key window does not keep itself alive and keyWindow() gives null once
    // it is destroyed; shared_from_this needs this window to be owned by a shared_ptr.
    s_keyWindow = std::static_pointer_cast<Window>(shared_from_this());
    setHidden(false);
}

bool Window::isKeyWindow() const
{
    assertOn(*mainQueue());
    return s_keyWindow.lock().get() == this;
}

std::shared_ptr<Window> Window::keyWindow()
{
    assertOn(*mainQueue());
    return s_keyWindow.lock();
}

bool Window::makeFirstResponder(Responder* responder)
{
    if (m_firstResponder == responder)
        return true;
    if (m_firstResponder) {
        // A responder that refuses to resign keeps the status, and the request fails.
        if (!m_firstResponder->canResignFirstResponder())
            return false;
        Responder* previous = m_firstResponder;
        // Cleared before resignFirstResponder runs, so a call back into
        // resignFirstResponderIfCurrent or makeFirstResponder from it finds no current responder.
        m_firstResponder = nullptr;
        previous->resignFirstResponder();
    }
    m_firstResponder = responder;
    return true;
}

void Window::resignFirstResponderIfCurrent(Responder* responder)
{
    if (m_firstResponder == responder)
        m_firstResponder = nullptr;
}

namespace {

template <typename Deliver>
bool offerAlongResponderChain(Responder* first, Deliver&& deliver)
{
    // Stops at the first responder that returns true; with a null first responder nothing is
    // offered and the result is false.
    for (Responder* responder = first; responder; responder = responder->nextResponder()) {
        if (deliver(*responder))
            return true;
    }
    return false;
}

} // namespace

bool Window::handleKeyPress(const KeyPress& press)
{
    assertOn(*mainQueue());
    return offerAlongResponderChain(m_firstResponder, [&](Responder& responder) { return responder.pressKey(press); });
}

bool Window::handleTextInput(std::string_view text)
{
    assertOn(*mainQueue());
    // Empty text is refused before any responder sees it.
    if (text.empty())
        return false;
    return offerAlongResponderChain(m_firstResponder, [&](Responder& responder) { return responder.insertText(text); });
}

void Window::layoutSubviews()
{
    // Checks isViewLoaded first, so layout does not ask for a controller view that has not been
    // loaded.
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->setFrame(bounds());
}

} // namespace zephra
