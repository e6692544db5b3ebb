#pragma once

// The view that a root's tree of native views hangs from: a ZPRView carrying the root tag, the size
// its content may take (the available size the root shadow view lays out in) and the touch handler
// that reports every touch inside it to the script. It registers itself with its batched bridge's
// UI manager when made; the first script view inserted into it marks content as appeared, once.
// Invalidating it (at bridge teardown, or when its root view goes) unmounts the application.
//
// Threading: main queue only. Owner: its ZPRRootView (and the UI manager's view registry); the
// bridge is held weakly.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Views/ZPRView.h"

#include <cstdint>
#include <memory>

namespace zephra {

class ZPRBatchedBridge;
class ZPRTouchHandler;

class ZPRRootContentView : public ZPRView, public ZPRRootContentViewSizing, public ZPRInvalidating {
public:
    // A content view of frame under rootTag on bridge (which may be null, for a root without a
    // bridge), with the root view's size flexibility; registered with the bridge's UI manager.
    static std::shared_ptr<ZPRRootContentView> make(CGRect frame, const std::shared_ptr<ZPRBatchedBridge>& bridge, int64_t rootTag,
        unsigned sizeFlexibility);

    ZPRRootContentView(CGRect frame, const std::shared_ptr<ZPRBatchedBridge>& bridge, int64_t rootTag, unsigned sizeFlexibility);
    ~ZPRRootContentView() override;

    std::string className() const override { return "ZPRRootContentView"; }

    std::shared_ptr<ZPRBatchedBridge> bridge() const { return m_bridge.lock(); }
    const std::shared_ptr<ZPRTouchHandler>& touchHandler() const { return m_touchHandler; }
    bool contentHasAppeared() const { return m_contentHasAppeared; }
    bool passThroughTouches() const { return m_passThroughTouches; }
    void setPassThroughTouches(bool passThrough) { m_passThroughTouches = passThrough; }
    unsigned sizeFlexibility() const { return m_sizeFlexibility; }
    void setSizeFlexibility(unsigned flexibility);

    // The bounds' size, infinite on each flexible axis.
    CGSize availableSize() const override;
    // Tells the UI manager the available size (when the view has a tag and the bridge is valid).
    void updateAvailableSize();
    void layoutSubviews() override;

    void insertZephraSubview(const std::shared_ptr<View>& subview, size_t index) override;
    // The platform's answer, except none when touches pass through and the answer is this view.
    std::shared_ptr<View> hitTest(CGPoint, const Event*) override;

    // Once: disables interaction, detaches the touch handler, tells the root view, unmounts the
    // application at its root tag.
    void invalidate() override;

private:
    void registerWithUIManager();

    std::weak_ptr<ZPRBatchedBridge> m_bridge;
    std::shared_ptr<ZPRTouchHandler> m_touchHandler;
    unsigned m_sizeFlexibility;
    bool m_passThroughTouches = false;
    bool m_contentHasAppeared = false;
    bool m_contentAppearanceScheduled = false;
    bool m_invalidated = false;
};

} // namespace zephra
