#pragma once

// The shadow root of a surface: like ZPRRootShadowView, and it tells its delegate when it first
// gets a child, when it is first laid out after that, and when its laid-out size changes.
//
// Threading: shadow queue only; the delegate is called there.

#include "Zephra/Views/ZPRShadowView.h"

#include <memory>

namespace zephra {

class ZPRSurfaceRootShadowView;

class ZPRSurfaceRootShadowViewDelegate {
public:
    virtual ~ZPRSurfaceRootShadowViewDelegate() = default;
    virtual void rootShadowViewDidStartRendering(ZPRSurfaceRootShadowView&) = 0;
    virtual void rootShadowViewDidStartLayingOut(ZPRSurfaceRootShadowView&) = 0;
    virtual void rootShadowViewDidChangeIntrinsicSize(ZPRSurfaceRootShadowView&, CGSize intrinsicSize) = 0;
};

class ZPRSurfaceRootShadowView : public ZPRShadowView {
public:
    ZPRSurfaceRootShadowView();

    void insertZephraSubview(const std::shared_ptr<ZPRShadowView>& subview, size_t atIndex) override;
    void layoutWithAffectedShadowViews(ZPRWeakShadowViewSet& affected);

    // Stores both when either changed; the caller asks for a layout.
    void setMinimumSize(CGSize minimumSize, CGSize maximumSize);
    CGSize minimumSize() const { return m_minimumSize; }
    CGSize maximumSize() const { return m_maximumSize; }
    CGSize intrinsicSize() const { return m_intrinsicSize; }
    YGDirection baseDirection() const { return m_baseDirection; }
    void setBaseDirection(YGDirection direction) { m_baseDirection = direction; }
    std::shared_ptr<ZPRSurfaceRootShadowViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ZPRSurfaceRootShadowViewDelegate>& delegate) { m_delegate = delegate; }

protected:
    const char* className() const override { return "ZPRSurfaceRootShadowView"; }

private:
    CGSize m_intrinsicSize;
    bool m_isRendered = false;
    bool m_isLaidOut = false;
    YGDirection m_baseDirection;
    std::weak_ptr<ZPRSurfaceRootShadowViewDelegate> m_delegate;
    CGSize m_minimumSize { 0, 0 };
    CGSize m_maximumSize { ZPRNoLimit, ZPRNoLimit };
};

} // namespace zephra
