#pragma once

// A string inside a text: it has no layout of its own; a changed text dirties the text above it.
//
// Threading: shadow queue only.

#include "Zephra/Views/ZPRShadowView.h"

#include <optional>
#include <string>

namespace zephra {

class ZPRRawTextShadowView : public ZPRShadowView {
public:
    const std::optional<std::string>& text() const { return m_text; }
    // Dirties the text above only when the string differs.
    void setText(std::optional<std::string> text);

    bool canHaveSubviews() const override { return false; }
    // Passes the change up to the run or text that holds this string.
    void dirtyLayout() override;
    std::string description() const override;

protected:
    const char* className() const override { return "ZPRRawTextShadowView"; }

private:
    std::optional<std::string> m_text;
};

} // namespace zephra
