#pragma once

// Manages one view (made on first use by loadView()) and a list of child controllers. A view
// controller follows its view in the responder chain.
//
// Threading: main queue only. Ownership: a controller holds its view and its children strongly;
// the view and the children point back weakly.

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace zephra {

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    ~ViewController() override;

    // The view, made by loadView() on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View>);

    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    // Adds child (taking it from a former parent); adding itself or an ancestor is refused.
    void addChildViewController(const std::shared_ptr<ViewController>&);
    void removeFromParentViewController();

    Responder* nextResponder() const override;

protected:
    // Makes the view; the default is an empty View.
    virtual void loadView();

private:
    std::shared_ptr<View> m_view;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
};

} // namespace zephra
