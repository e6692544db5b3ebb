#pragma once

// The view that a root's tree of native views hangs from: a ZPRView carrying a root tag and the
// size its content may take (the available size the root shadow view lays out in). The host
// makes one per root, registers it with the UI manager and starts the application with its tag.
//
// Threading: main queue only. Owner: the host that shows it (and the UI manager's view registry).

#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Views/ZPRView.h"

#include <cstdint>

namespace zephra {

class ZPRRootContentView : public ZPRView, public ZPRRootContentViewSizing {
public:
    // A view of frame whose tag is rootTag and whose content may take the frame's size.
    ZPRRootContentView(CGRect frame, int64_t rootTag);

    static std::shared_ptr<ZPRRootContentView> make(CGRect frame, int64_t rootTag)
    {
        return std::make_shared<ZPRRootContentView>(frame, rootTag);
    }

    std::string className() const override { return "ZPRRootContentView"; }

    CGSize availableSize() const override { return m_availableSize; }
    void setAvailableSize(CGSize size) { m_availableSize = size; }

private:
    CGSize m_availableSize;
};

} // namespace zephra
