#pragma once

// The common base of a text's shadow view and of its nested runs' shadow views: it owns the run's
// own attributes and flattens its subtree into one attributed string. Raw texts contribute their
// (transformed) strings, nested runs their own flattening, and any other child (an inline view)
// one placeholder character marked with that child's shadow view.
//
// The flattened string is cached with the merged attributes it was built from, and rebuilt only
// when those differ or the subtree changed (dirtyLayout).
//
// Threading: shadow queue only.

#include "Libraries/Text/ZPRTextAttributes.h"
#include "Zephra/Views/ZPRShadowView.h"
#include "platform/text/AttributedString.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zephra {

// The custom attribute whose value on a placeholder character is the inline view's shadow view
// (a std::shared_ptr<ZPRShadowView> held as std::shared_ptr<void>).
inline constexpr std::string_view kZPRBaseTextShadowViewEmbeddedShadowViewAttributeName
    = "ZPRBaseTextShadowViewEmbeddedShadowViewAttributeName";

// The inline view marked on the character at index, or null.
std::shared_ptr<ZPRShadowView> ZPREmbeddedShadowViewAt(const AttributedString& string, size_t index);

class ZPRBaseTextShadowView : public ZPRShadowView {
public:
    const ZPRTextAttributes& textAttributes() const { return m_textAttributes; }
    // Dirties the layout when the attributes change.
    void setTextAttributes(ZPRTextAttributes attributes);

    // This subtree as one string, with base (the outer runs' merged attributes, or none) merged
    // under this run's own.
    const AttributedString& attributedTextWithBaseTextAttributes(const ZPRTextAttributes* base);

    // Whether an inline view of this subtree would lay out anew (its own flex node is dirty): its
    // flex node is a root of its own, so its changes reach the text only through this question,
    // asked before each layout pass.
    bool hasDirtyInlineViews() const;

    void insertZephraSubview(const std::shared_ptr<ZPRShadowView>& subview, size_t atIndex) override;
    void removeZephraSubview(const std::shared_ptr<ZPRShadowView>& subview) override;
    void didUpdateZephraSubviews() override;
    void didSetProps(const std::vector<std::string>& changedProps) override;
    // Drops the cached string.
    void dirtyLayout() override;

protected:
    const char* className() const override { return "ZPRBaseTextShadowView"; }
    // For subclasses that change their attributes without dirtying (the text's own view props).
    ZPRTextAttributes& mutableTextAttributes() { return m_textAttributes; }

private:
    ZPRTextAttributes m_textAttributes;
    std::optional<AttributedString> m_cachedAttributedText;
    std::optional<ZPRTextAttributes> m_cachedTextAttributes;
    // The inline views among the children, as of the last flattening.
    std::vector<std::weak_ptr<ZPRShadowView>> m_inlineViews;
    // Whether the last flattening met an inline view anywhere in the subtree.
    bool m_hasInlineViews = false;
};

} // namespace zephra
