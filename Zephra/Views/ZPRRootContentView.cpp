/*
 * Hosts a root's native view tree under a root tag. make() builds the view, attaches the touch
 * handler and registers it with the UI manager; after that, each layout pass pushes the available
 * size to the UI manager. The first script subview inserted stops the time-to-content mark and, on
 * a later main-queue turn, posts the content-did-appear notification with the superview as object.
 * invalidate() tears all of this down once: it tells the root view and queues the unmount call.
 */
#include "Zephra/Views/ZPRRootContentView.h"

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"
#include "Zephra/Views/ZPRRootView.h"
#include "Zephra/Views/ZPRTouchHandler.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <limits>

namespace zephra {

std::shared_ptr<ZPRRootContentView> ZPRRootContentView::make(CGRect frame, const std::shared_ptr<ZPRBatchedBridge>& bridge, int64_t rootTag,
    unsigned sizeFlexibility)
{
    auto view = std::make_shared<ZPRRootContentView>(frame, bridge, rootTag, sizeFlexibility);
    // Registration passes shared_from_this(), which works only once a shared_ptr owns the object,
    // so it runs here and not in the constructor.
    view->m_touchHandler->attachToView(*view);
    view->registerWithUIManager();
    return view;
}

ZPRRootContentView::ZPRRootContentView(CGRect frame, const std::shared_ptr<ZPRBatchedBridge>& bridge, int64_t rootTag,
    unsigned sizeFlexibility)
    : ZPRView(frame)
    , m_bridge(bridge)
    , m_touchHandler(ZPRTouchHandler::makeForBridge(bridge.get()))
    , m_sizeFlexibility(sizeFlexibility)
{
    setZephraTag(*this, rootTag);
}

ZPRRootContentView::~ZPRRootContentView() = default;

void ZPRRootContentView::registerWithUIManager()
{
    std::shared_ptr<ZPRBatchedBridge> bridge = m_bridge.lock();
    if (!bridge)
        return;
    // LoadIfMissing lets registration create the UI manager module. updateAvailableSize asks with
    // ExistingOnly, so size updates only reach a module that is already loaded.
    auto uiManager = std::dynamic_pointer_cast<ZPRUIManager>(bridge->moduleForName("UIManager", ZPRModuleLookup::LoadIfMissing));
    if (!uiManager) {
        // The constructor has already set the tag, so value_or(0) is only a fallback for the log
        // line.
        ZPRLogWarn("This bridge has no UI manager: root view %lld is not registered", static_cast<long long>(zephraTag(*this).value_or(0)));
        return;
    }
    uiManager->registerRootView(shared_from_this());
}

void ZPRRootContentView::setSizeFlexibility(unsigned flexibility)
{
    // An unchanged value returns early and triggers no layout pass.
    if (flexibility == m_sizeFlexibility)
        return;
    m_sizeFlexibility = flexibility;
    setNeedsLayout();
}

CGSize ZPRRootContentView::availableSize() const
{
    // Example: bounds 320x480 with the Width flag give {inf, 480}, so the script's layout is
    // unbounded in width but limited to 480 in height.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    CGSize size { bounds().width, bounds().height };
    if (m_sizeFlexibility & ZPRRootViewSizeFlexibilityWidth)
        size.width = infinity;
    if (m_sizeFlexibility & ZPRRootViewSizeFlexibilityHeight)
        size.height = infinity;
    return size;
}

void ZPRRootContentView::updateAvailableSize()
{
    std::shared_ptr<ZPRBatchedBridge> bridge = m_bridge.lock();
    // Does nothing before a tag exists, or once the bridge is gone or no longer valid.
    if (!zephraTag(*this) || !bridge || !bridge->isValid())
        return;
    if (auto uiManager = std::dynamic_pointer_cast<ZPRUIManager>(bridge->moduleForName("UIManager", ZPRModuleLookup::ExistingOnly)))
        uiManager->setAvailableSize(availableSize(), *this);
}

void ZPRRootContentView::layoutSubviews()
{
    ZPRView::layoutSubviews();
    updateAvailableSize();
}

void ZPRRootContentView::insertZephraSubview(const std::shared_ptr<View>& subview, size_t index)
{
    ZPRView::insertZephraSubview(subview, index);
    std::shared_ptr<ZPRBatchedBridge> bridge = m_bridge.lock();
    // The parent of a batched bridge is its facade, which keeps the performance logger.
    if (auto facade = bridge ? std::static_pointer_cast<ZPRBridge>(bridge->parentBridge()) : nullptr)
        facade->performanceLogger()->markStopForTag(ZPRPerfTimeToContent);
    // The flag is set synchronously, so further insertions in the same pass schedule no second
    // task. m_contentHasAppeared, checked inside the task, limits the notification to one per
    // content view.
    if (m_contentAppearanceScheduled)
        return;
    m_contentAppearanceScheduled = true;
    // Later, so that the rest of the mounting step has run when the notification goes out.
    mainQueue()->async([weakSelf = std::weak_ptr<ZPRRootContentView>(std::static_pointer_cast<ZPRRootContentView>(shared_from_this()))] {
        // The weak capture lets the view be destroyed before the task runs; then nothing is
        // posted.
        auto self = weakSelf.lock();
        if (!self || self->m_contentHasAppeared)
            return;
        self->m_contentHasAppeared = true;
        // The superview is the ZPRRootView, which observes this notification with itself as object
        // and hides its loading view in response.
        std::shared_ptr<View> rootView = self->superview();
        NotificationCenter::defaultCenter().post(ZPRContentDidAppearNotification, rootView.get());
    });
}

std::shared_ptr<View> ZPRRootContentView::hitTest(CGPoint point, const Event* event)
{
    std::shared_ptr<View> hit = ZPRView::hitTest(point, event);
    // Example: with pass-through on, a touch on empty root area hits this view, the result becomes
    // null, and the touch reaches whatever lies behind. A hit on a child is still returned.
    if (m_passThroughTouches && hit.get() == this)
        return nullptr;
    return hit;
}

void ZPRRootContentView::invalidate()
{
    assertOn(*mainQueue());
    // Repeated calls, for example from the root view's destructor after an earlier invalidation,
    // do nothing.
    if (m_invalidated)
        return;
    m_invalidated = true;
    // Interaction is turned off first so that no new touches reach the tree while the rest of the
    // teardown runs.
    setUserInteractionEnabled(false);
    // The torn-down tree reports no more touches, and the handler no longer keeps it.
    m_touchHandler->detachFromView(*this);
    // A root view being destroyed is no longer reachable here (its weak link has lapsed), so it is
    // never called back while it goes.
    if (auto rootView = std::dynamic_pointer_cast<ZPRRootView>(superview()))
        rootView->contentViewInvalidated(*this);
    std::optional<int64_t> tag = zephraTag(*this);
    // Dropped by a bridge that is no longer valid.
    if (std::shared_ptr<ZPRBatchedBridge> bridge = m_bridge.lock(); bridge && tag)
        bridge->enqueueJSCall("AppRegistry", "unmountApplicationComponentAtRootTag", dynamic::array(*tag));
}

} // namespace zephra
