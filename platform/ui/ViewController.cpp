/*
 * Keeps a lazily made view and a tree of child controllers, with strong links downward and weak
 * links back. setView() moves the back-pointer from the old view to the new one. nextResponder()
 * goes to the view's superview if there is one, otherwise to the parent controller.
 */
#include "platform/ui/ViewController.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace zephra {

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view()
{
    // If loadView() leaves m_view null, null is returned and the next call tries again.
    if (!m_view)
        loadView();
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    assertOn(*mainQueue());
    if (m_view == view)
        return;
    if (m_view)
        m_view->m_viewController.reset();
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = weak_from_this();
}

void ViewController::loadView()
{
    setView(View::make());
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    assertOn(*mainQueue());
    if (!child)
        return;
    // Walks up from this controller through its parents; adding itself or any ancestor is refused.
    for (std::shared_ptr<ViewController> ancestor = weak_from_this().lock(); ancestor; ancestor = ancestor->parentViewController()) {
        if (ancestor == child)
            return;
    }
    // Already a child here, so nothing changes, not even its place in the list.
    if (child->parentViewController().get() == this)
        return;
    child->removeFromParentViewController();
    m_children.push_back(child);
    child->m_parent = weak_from_this();
}

void ViewController::removeFromParentViewController()
{
    std::shared_ptr<ViewController> parent = parentViewController();
    m_parent.reset();
    if (!parent)
        return;
    auto& siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; }), siblings.end());
}

Responder* ViewController::nextResponder() const
{
    if (m_view) {
        if (std::shared_ptr<View> superview = m_view->superview())
            return superview.get(); // Kept alive by the tree.
    }
    return parentViewController().get(); // Kept alive by its own owner.
}

} // namespace zephra
