#pragma once

// The native view one script application runs in. It owns the current ZPRRootContentView (the
// view the UI manager treats as the root of the script's tree, carrying the root tag), starts the
// application with "AppRegistry" "runApplication" once a batched bridge exists, starts it again
// under a new root tag after every reload, may show a loading view until the first content
// appears, and carries sizes both ways: the available size down to the script's layout, the
// laid-out size back up as its intrinsic content size.
//
// A host makes one with make() (the bridge, the module name the script registered, the initial
// properties), gives it a frame, and shows it as its window's root controller's view.
//
// Threading: main queue only. Ownership: the host (through its view controller) holds it; it holds
// the bridge strongly and the content view as its subview. Its observers hold it weakly.

#include "Zephra/Modules/ZPRUIManager.h"
#include "dynamic/dynamic.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

class ZPRBatchedBridge;
class ZPRBridge;
class ZPRRootContentView;
class ZPRRootView;

// Posted on the main queue, object the root view, once per content view when the script's first
// view has been inserted into it.
inline constexpr const char* ZPRContentDidAppearNotification = "ZPRContentDidAppearNotification";
// Posted when the system's light or dark appearance changes; object the root view, user info
// "traitCollection" holding the new ZPRColorAppearance.
inline constexpr const char* ZPRUserInterfaceStyleDidChangeNotification = "ZPRUserInterfaceStyleDidChangeNotification";

// Which axes of a root follow the size of its content instead of the root view's bounds.
enum ZPRRootViewSizeFlexibility : unsigned {
    ZPRRootViewSizeFlexibilityNone = 0,
    ZPRRootViewSizeFlexibilityWidth = 1 << 0,
    ZPRRootViewSizeFlexibilityHeight = 1 << 1,
    ZPRRootViewSizeFlexibilityWidthAndHeight = ZPRRootViewSizeFlexibilityWidth | ZPRRootViewSizeFlexibilityHeight,
};

// Told when a root view's intrinsic content size changes.
class ZPRRootViewDelegate {
public:
    virtual ~ZPRRootViewDelegate() = default;
    virtual void rootViewDidChangeIntrinsicSize(ZPRRootView&) = 0;
};

class ZPRRootView : public View, public ZPRIntrinsicContentSizing {
    struct Passkey { };

public:
    // A root view of frame for the application moduleName, started with initialProperties (an
    // object; null means none) on the bridge's current batched bridge.
    static std::shared_ptr<ZPRRootView> make(std::shared_ptr<ZPRBridge> bridge, std::string moduleName,
        dynamic initialProperties, CGRect frame = {});

    ZPRRootView(Passkey, CGRect frame, std::shared_ptr<ZPRBridge> bridge, std::string moduleName, dynamic initialProperties);
    // Invalidates the content view without calling back into this view.
    ~ZPRRootView() override;

    std::string className() const override { return "ZPRRootView"; }

    const std::shared_ptr<ZPRBridge>& bridge() const { return m_bridge; }
    bool hasBridge() const { return m_bridge != nullptr; }
    const std::string& moduleName() const { return m_moduleName; }
    const std::shared_ptr<ZPRRootContentView>& contentView() const { return m_contentView; }
    // The root tag of the current application run, allocated on first use after each reload.
    int64_t zephraTag();

    // The application's properties; setting different ones runs the application again once
    // loading has finished.
    const dynamic& appProperties() const { return m_appProperties; }
    void setAppProperties(dynamic properties);

    unsigned sizeFlexibility() const { return m_sizeFlexibility; }
    void setSizeFlexibility(unsigned flexibility);
    // Whether touches on the root's empty area pass through to what lies behind it.
    bool passThroughTouches() const;
    void setPassThroughTouches(bool passThrough);
    CGSize minimumSize() const { return m_minimumSize; }
    void setMinimumSize(CGSize size);

    // The size of the script's root content as last laid out (the UI manager sets it).
    CGSize intrinsicContentSize() const { return m_intrinsicContentSize; }
    void setIntrinsicContentSize(CGSize size) override;
    // The intrinsic size on the flexible axes, the bounds on the others, each no larger than size.
    CGSize sizeThatFits(CGSize size) const;

    ZPRRootViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZPRRootViewDelegate* delegate) { m_delegate = delegate; }
    // The controller to report for this view (held weakly); the responder chain's when unset.
    std::shared_ptr<ViewController> zephraViewController() const;
    void setZephraViewController(const std::shared_ptr<ViewController>& controller) { m_zephraViewController = controller; }

    // An optional view shown until content appears, faded out over loadingViewFadeDuration after
    // loadingViewFadeDelay (seconds).
    const std::shared_ptr<View>& loadingView() const { return m_loadingView; }
    void setLoadingView(std::shared_ptr<View> view);
    double loadingViewFadeDelay() const { return m_loadingViewFadeDelay; }
    void setLoadingViewFadeDelay(double seconds) { m_loadingViewFadeDelay = seconds; }
    double loadingViewFadeDuration() const { return m_loadingViewFadeDuration; }
    void setLoadingViewFadeDuration(double seconds) { m_loadingViewFadeDuration = seconds; }

    // Cancels the touches the content view's touch handler tracks (kept for older hosts).
    void cancelTouches();
    // The intrinsic content size (kept for older hosts).
    CGSize intrinsicSize() const;

    // Called by content with itself when it is invalidated: when content is the current content
    // view, it is removed and dropped and the loading view shown; any other caller is ignored.
    void contentViewInvalidated(const ZPRRootContentView& content);

    bool canBecomeFirstResponder() const override { return true; }
    void layoutSubviews() override;
    void traitCollectionDidChange() override;

private:
    void observeBridge();
    // A batched bridge has loaded (or exists at creation): a new content view, the application
    // started in it.
    void bundleFinishedLoading(const std::shared_ptr<ZPRBatchedBridge>& batchedBridge);
    void runApplication(ZPRBatchedBridge& batchedBridge);
    void bridgeDidReload();
    void javaScriptDidLoad(const Notification& notification);
    void showLoadingView();
    void hideLoadingView();

    const std::shared_ptr<ZPRBridge> m_bridge;
    const std::string m_moduleName;
    std::shared_ptr<ZPRRootContentView> m_contentView;
    bool m_passThroughTouches = false;
    CGSize m_intrinsicContentSize;
    dynamic m_appProperties;
    unsigned m_sizeFlexibility = ZPRRootViewSizeFlexibilityNone;
    ZPRRootViewDelegate* m_delegate = nullptr;
    std::weak_ptr<ViewController> m_zephraViewController;
    std::shared_ptr<View> m_loadingView;
    double m_loadingViewFadeDelay = 0.25;
    double m_loadingViewFadeDuration = 0.25;
    CGSize m_minimumSize;
    std::optional<int64_t> m_rootTag;
    // Set while the destructor runs: the content view's invalidation must not call back in.
    bool m_isBeingDestroyed = false;
    ObserverToken m_willStartLoadingObserver;
    ObserverToken m_didLoadObserver;
    ObserverToken m_contentDidAppearObserver;
};

} // namespace zephra
