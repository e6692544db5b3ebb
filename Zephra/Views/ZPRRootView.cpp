/*
 * make() creates the view, subscribes to the bridge's will-start-loading and did-load
 * notifications and to its own content-appeared notification, then builds a first content view.
 * Each load yields a ZPRRootContentView under the root tag and enqueues
 * AppRegistry.runApplication; a reload clears the tag so the next load allocates a new one.
 * Notification callbacks move to the main queue and hold the view weakly. Sizes go down
 * (flexibility through the content view, minimum size through the shadow queue) and come back up
 * through setIntrinsicContentSize.
 */
#include "Zephra/Views/ZPRRootView.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"
#include "Zephra/Modules/ZPRRootTag.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Views/ZPRRootContentView.h"
#include "Zephra/Views/ZPRRootShadowView.h"
#include "Zephra/Views/ZPRTouchHandler.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <chrono>

namespace zephra {

namespace {

// Runs task on the main queue: now when already there, else later.
void onMainQueue(std::function<void()> task)
{
    // When already on the main queue the task runs inline, so it takes effect before the caller
    // returns; from any other queue it is deferred.
    if (ZPRIsOnMainQueue())
        task();
    else
        mainQueue()->async(std::move(task));
}

bool hasZeroDimension(CGSize size)
{
    // A size with either axis at zero counts as empty; setIntrinsicContentSize ignores a change
    // between two such sizes.
    return size.width == 0 || size.height == 0;
}

} // namespace

std::shared_ptr<ZPRRootView> ZPRRootView::make(std::shared_ptr<ZPRBridge> bridge, std::string moduleName, dynamic initialProperties,
    CGRect frame)
{
    assertOn(*mainQueue());
    auto view = std::make_shared<ZPRRootView>(Passkey {}, frame, std::move(bridge), std::move(moduleName), std::move(initialProperties));
    // observeBridge needs shared_from_this(), so it runs after make_shared. The private Passkey
    // means the constructor can only be reached through make().
    view->observeBridge();
    view->showLoadingView();
    // At launch the batched bridge exists, valid though still loading: the content view is made
    // now and the start of the application waits in the bridge's queue until the bundle has run.
    view->bundleFinishedLoading(view->m_bridge ? view->m_bridge->batchedBridge() : nullptr);
    return view;
}

ZPRRootView::ZPRRootView(Passkey, CGRect frame, std::shared_ptr<ZPRBridge> bridge, std::string moduleName, dynamic initialProperties)
    : View(frame)
    , m_bridge(std::move(bridge))
    , m_moduleName(std::move(moduleName))
    , m_appProperties(std::move(initialProperties))
{
    // Timing starts only when the bridge is not loading; the content view marks the stop when the
    // first script view is inserted.
    if (m_bridge && !m_bridge->isLoading())
        m_bridge->performanceLogger()->markStartForTag(ZPRPerfTimeToContent);
    setBackgroundColor(ZPRColor(ZPRRGBA { 1, 1, 1, 1 }));
}

ZPRRootView::~ZPRRootView()
{
    m_isBeingDestroyed = true;
    // Dropping the tokens ends the subscriptions before the content view is torn down.
    m_willStartLoadingObserver.reset();
    m_didLoadObserver.reset();
    m_contentDidAppearObserver.reset();
    if (m_contentView)
        m_contentView->invalidate();
}

void ZPRRootView::observeBridge()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::weak_ptr<ZPRRootView> weakSelf = std::static_pointer_cast<ZPRRootView>(shared_from_this());
    // Without a bridge only the content-appeared observer is registered, so loads and reloads are
    // never seen.
    if (m_bridge) {
        m_willStartLoadingObserver = center.addObserver(std::string(ZPRJavaScriptWillStartLoadingNotification), m_bridge.get(),
            [weakSelf](const Notification&) {
                onMainQueue([weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->bridgeDidReload();
                });
            });
        m_didLoadObserver = center.addObserver(std::string(ZPRJavaScriptDidLoadNotification), m_bridge.get(),
            [weakSelf](const Notification& notification) {
                // The notification is captured by value because the hop to the main queue may run
                // after the callback returns.
                onMainQueue([weakSelf, notification] {
                    if (auto self = weakSelf.lock())
                        self->javaScriptDidLoad(notification);
                });
            });
    }
    // Observing with this view as object means only this root's own content view, which posts with
    // its superview as object, hides the loading view.
    m_contentDidAppearObserver = center.addObserver(ZPRContentDidAppearNotification, this, [weakSelf](const Notification&) {
        onMainQueue([weakSelf] {
            if (auto self = weakSelf.lock())
                self->hideLoadingView();
        });
    });
}

int64_t ZPRRootView::zephraTag()
{
    // The tag is allocated lazily. After bridgeDidReload clears it, the next call allocates a
    // fresh tag and stamps it on this view.
    if (!m_rootTag) {
        m_rootTag = ZPRAllocateRootTag();
        setZephraTag(*this, m_rootTag);
    }
    return *m_rootTag;
}

void ZPRRootView::bundleFinishedLoading(const std::shared_ptr<ZPRBatchedBridge>& batchedBridge)
{
    // An absent or invalid batched bridge leaves the current content view in place.
    if (!batchedBridge || !batchedBridge->isValid())
        return;
    // The old content view is only detached here. If it is invalidated later,
    // contentViewInvalidated ignores it because it is no longer current.
    if (m_contentView)
        m_contentView->removeFromSuperview();
    CGRect frame = bounds();
    m_contentView = ZPRRootContentView::make(frame, batchedBridge, zephraTag(), m_sizeFlexibility);
    // This must follow the assignment of m_contentView, because runApplication reads the root tag
    // from the new content view.
    runApplication(*batchedBridge);
    m_contentView->setPassThroughTouches(m_passThroughTouches);
    // Index 0 keeps the content below an already added loading view.
    insertSubview(m_contentView, 0);
    // With no flexible axis, the intrinsic size is simply the frame size taken now.
    if (m_sizeFlexibility == ZPRRootViewSizeFlexibilityNone)
        setIntrinsicContentSize({ frame.width, frame.height });
}

void ZPRRootView::runApplication(ZPRBatchedBridge& batchedBridge)
{
    int64_t rootTag = m_contentView ? zephra::zephraTag(*m_contentView).value_or(0) : zephraTag();
    dynamic parameters = dynamic::object("rootTag", rootTag);
    // Non-object properties, null included, are sent as an empty object, so the script always
    // receives an object as initialProps.
    parameters.insert("initialProps", m_appProperties.isObject() ? m_appProperties : dynamic::object());
    ZPRLogInfo("Running application %s (%s)", m_moduleName.c_str(), toJson(parameters).c_str());
    batchedBridge.enqueueJSCall("AppRegistry", "runApplication", dynamic::array(m_moduleName, std::move(parameters)));
}

void ZPRRootView::bridgeDidReload()
{
    // The next content view gets a new root tag: tags are never reused.
    m_rootTag.reset();
    // Clearing the view's own tag as well stops it from reporting the old one.
    setZephraTag(*this, std::nullopt);
}

void ZPRRootView::javaScriptDidLoad(const Notification& notification)
{
    std::shared_ptr<ZPRBatchedBridge> loaded;
    if (const auto* carried = notification.userInfoValue<std::shared_ptr<ZPRBatchedBridge>>(std::string(ZPRBridgeKey)))
        loaded = *carried;
    // The engine's batched bridge travels under its own type; the facade's current one is the one
    // that has just loaded (a later reload posts its own notification).
    if (!loaded && m_bridge)
        loaded = m_bridge->batchedBridge();
    std::shared_ptr<ZPRBatchedBridge> current = m_contentView ? m_contentView->bridge() : nullptr;
    // Comparing with the content view's bridge prevents building a second content view for a
    // bridge already mounted, such as the one make() used when that bridge's did-load notification
    // arrives.
    if (loaded && loaded != current)
        bundleFinishedLoading(loaded);
}

void ZPRRootView::setAppProperties(dynamic properties)
{
    if (properties == m_appProperties)
        return;
    m_appProperties = std::move(properties);
    // While the bridge is loading, new properties are only stored; the runApplication that follows
    // the load sends them.
    if (m_contentView && m_bridge && m_bridge->isValid() && !m_bridge->isLoading()) {
        if (std::shared_ptr<ZPRBatchedBridge> batched = m_bridge->batchedBridge())
            runApplication(*batched);
    }
}

void ZPRRootView::setSizeFlexibility(unsigned flexibility)
{
    if (flexibility == m_sizeFlexibility)
        return;
    m_sizeFlexibility = flexibility;
    setNeedsLayout();
    // Passing the flags on lets the content view recompute its available size on its next layout.
    if (m_contentView)
        m_contentView->setSizeFlexibility(flexibility);
}

bool ZPRRootView::passThroughTouches() const
{
    // Before any content view exists the stored flag is reported; afterwards the content view's
    // flag, which setPassThroughTouches keeps in step.
    return m_contentView ? m_contentView->passThroughTouches() : m_passThroughTouches;
}

void ZPRRootView::setPassThroughTouches(bool passThrough)
{
    m_passThroughTouches = passThrough;
    if (m_contentView)
        m_contentView->setPassThroughTouches(passThrough);
}

void ZPRRootView::setMinimumSize(CGSize size)
{
    if (size == m_minimumSize)
        return;
    m_minimumSize = size;
    std::shared_ptr<ZPRBatchedBridge> batched = m_bridge ? m_bridge->batchedBridge() : nullptr;
    auto uiManager = batched ? std::dynamic_pointer_cast<ZPRUIManager>(batched->moduleForName("UIManager", ZPRModuleLookup::ExistingOnly)) : nullptr;
    // With no loaded UI manager, the size is only stored on this view.
    if (!uiManager)
        return;
    // The shadow tree lives on the shadow queue; the view itself stays on the main queue, so the
    // task carries what it needs by value and holds the bridge and UI manager weakly.
    ZPRRunOnShadowQueue([weakBridge = std::weak_ptr<ZPRBatchedBridge>(batched), weakUIManager = std::weak_ptr<ZPRUIManager>(uiManager),
                            tag = zephraTag(), size] {
        auto bridge = weakBridge.lock();
        auto manager = weakUIManager.lock();
        if (!bridge || !bridge->isValid() || !manager)
            return;
        // If the tag has no root shadow view, the cast yields null and nothing changes.
        if (auto root = std::dynamic_pointer_cast<ZPRRootShadowView>(manager->shadowViewForZephraTag(tag)))
            root->setMinimumSize(size);
    });
}

void ZPRRootView::setIntrinsicContentSize(CGSize size)
{
    CGSize old = m_intrinsicContentSize;
    m_intrinsicContentSize = size;
    // Example: {0,0} to {0,120} returns early because both sizes have a zero axis; {0,0} to
    // {100,120} notifies the superview and the delegate.
    if ((hasZeroDimension(old) && hasZeroDimension(size)) || old == size)
        return;
    if (std::shared_ptr<View> parent = superview())
        parent->setNeedsLayout();
    if (m_delegate)
        m_delegate->rootViewDidChangeIntrinsicSize(*this);
}

CGSize ZPRRootView::sizeThatFits(CGSize size) const
{
    CGSize fitting { bounds().width, bounds().height };
    if (m_sizeFlexibility & ZPRRootViewSizeFlexibilityWidth)
        fitting.width = m_intrinsicContentSize.width;
    if (m_sizeFlexibility & ZPRRootViewSizeFlexibilityHeight)
        fitting.height = m_intrinsicContentSize.height;
    // Example: bounds 320x480, Height flexible, intrinsic 320x200, offered 300x1000: fitting is
    // {320,200}, and the result is {min(320,300), min(200,1000)} = {300,200}.
    return { std::min(fitting.width, size.width), std::min(fitting.height, size.height) };
}

std::shared_ptr<ViewController> ZPRRootView::zephraViewController() const
{
    if (std::shared_ptr<ViewController> controller = m_zephraViewController.lock())
        return controller;
    // An unset or expired controller falls back to the lookup on this view.
    return zephra::zephraViewController(*this);
}

void ZPRRootView::setLoadingView(std::shared_ptr<View> view)
{
    // The old loading view is removed only while it is still a subview of this root.
    if (m_loadingView && m_loadingView != view && m_loadingView->superview().get() == this)
        m_loadingView->removeFromSuperview();
    m_loadingView = std::move(view);
    // The new loading view is shown unless the current content has already appeared.
    if (!m_contentView || !m_contentView->contentHasAppeared())
        showLoadingView();
}

void ZPRRootView::cancelTouches()
{
    ZPRLogWarn("`-[ZPRRootView cancelTouches]` is deprecated and will be deleted soon.");
    if (m_contentView)
        m_contentView->touchHandler()->cancel();
}

CGSize ZPRRootView::intrinsicSize() const
{
    ZPRLogWarn("Calling deprecated `[-ZPRRootView intrinsicSize]`.");
    return m_intrinsicContentSize;
}

void ZPRRootView::contentViewInvalidated(const ZPRRootContentView& content)
{
    // Only the current content view may take itself away: an older one, invalidated when its
    // bridge is torn down after a new content view took its place, changes nothing.
    if (m_isBeingDestroyed || &content != m_contentView.get())
        return;
    m_contentView->removeFromSuperview();
    m_contentView.reset();
    // Showing the loading view again fills the gap until a new content view arrives.
    showLoadingView();
}

void ZPRRootView::layoutSubviews()
{
    View::layoutSubviews();
    CGRect area = bounds();
    if (m_contentView)
        m_contentView->setFrame(area);
    if (m_loadingView)
        m_loadingView->setCenter({ area.x + area.width / 2, area.y + area.height / 2 });
}

void ZPRRootView::traitCollectionDidChange()
{
    View::traitCollectionDidChange();
    NotificationCenter::defaultCenter().post(ZPRUserInterfaceStyleDidChangeNotification, this, { { "traitCollection", appearance() } });
}

void ZPRRootView::showLoadingView()
{
    if (!m_loadingView || (m_contentView && m_contentView->contentHasAppeared()))
        return;
    m_loadingView->setHidden(false);
    addSubview(m_loadingView);
}

void ZPRRootView::hideLoadingView()
{
    // Returns unless the content has appeared and the loading view is still attached, so repeated
    // notifications after removal do nothing.
    if (!m_loadingView || m_loadingView->superview().get() != this || !m_contentView || !m_contentView->contentHasAppeared())
        return;
    std::shared_ptr<View> loadingView = m_loadingView;
    auto hideAndRemove = [loadingView] {
        loadingView->setHidden(true);
        loadingView->removeFromSuperview();
        // Alpha is restored to 1 after removal so that a later show starts fully opaque.
        loadingView->setAlpha(1);
    };
    // A zero or negative duration removes the view at once, skipping both the delay and the fade.
    if (m_loadingViewFadeDuration <= 0) {
        hideAndRemove();
        return;
    }
    double duration = m_loadingViewFadeDuration;
    // Example: with a delay of 0.25 and a duration of 0.25, the fade starts about 0.25 s after the
    // content appears and removal follows about 0.5 s after it. The strong loadingView capture
    // lets the fade finish even if this root view is gone.
    mainQueue()->after(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(m_loadingViewFadeDelay)),
        [loadingView, duration, hideAndRemove] {
            ViewAnimationOptions options;
            options.duration = duration;
            ViewAnimator::main().animate(options, [loadingView] { loadingView->setAlpha(0); },
                [hideAndRemove](bool) { hideAndRemove(); });
        });
}

} // namespace zephra
