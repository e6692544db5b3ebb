#pragma once

// The native view of a text: draws the text storage its shadow view laid out (through the text
// layer contents), shades pressed runs, answers which run lies under a point for touches, and
// copies its text to the pasteboard when selectable. The native views of inline components arrive
// with the storage and become its subviews.
//
// Threading: main queue only. Owner: the UI manager's view registry and the view tree.

#include "Zephra/Views/ZPRTagAtPointProviding.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/text/TextStorage.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

class ZPRTextView : public View, public ZPRComponentView, public ZPRTagAtPointProviding {
public:
    ZPRTextView();

    std::string className() const override { return "ZPRTextView"; }
    // The platform description with "; zephraTag: <tag>; text: <text>>" in place of its ">".
    std::string description() const override;

    // Takes the storage (which no one else changes from now on), the content frame it is drawn in,
    // and the native views of its inline components in place of the previous ones.
    void setTextStorage(std::shared_ptr<const TextStorage> storage, CGRect contentFrame, std::vector<std::shared_ptr<View>> descendantViews);
    const std::shared_ptr<const TextStorage>& textStorage() const { return m_textStorage; }
    const std::vector<std::shared_ptr<View>>& descendantViews() const { return m_descendantViews; }

    bool selectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    // Puts the whole text on the general pasteboard (plain UTF-8).
    void copy();
    bool canBecomeFirstResponder() const override { return m_selectable; }
    // Copy is offered only while the text is selectable.
    bool canPerformCopy() const { return m_selectable; }

    // The tag of the run under the point: the view's own for a point before the first character or
    // after the last, the run's component's otherwise (none when the character has no tag).
    std::optional<int64_t> zephraTagAtPoint(CGPoint point) const override;

    // The label set, else the plain text.
    std::optional<std::string> accessibilityLabel() const override;

    // Inline views arrive only with a storage.
    void didUpdateZephraSubviews() override { }
    // Redraws with the new bounds.
    void displayLayer(Layer&) override;
    void didMoveToWindow() override;

private:
    std::shared_ptr<const TextStorage> m_textStorage;
    CGRect m_contentFrame;
    std::vector<std::shared_ptr<View>> m_descendantViews;
    bool m_selectable = false;
};

} // namespace zephra
