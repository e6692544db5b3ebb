#pragma once

// The "UIManager" module: the script creates, updates, re-parents, measures and deletes native
// views through it. It keeps two parallel trees keyed by the same view tags: shadow views, which
// hold layout styles and are laid out by the flexbox engine on the shadow queue, and native views
// on the main queue. Each exported method changes the shadow tree at once and queues the matching
// native work as a UI block; at the end of a batch of script calls, every root is laid out, the
// changed frames become one more UI block, and all queued blocks reach the main queue in one
// mounting step.
//
// Threading: exported methods (but lazilyLoadView), batchDidComplete and the shadow registry on
// the shadow queue; UI blocks, the view registry, the layout animation group and the script's
// responder view on the main queue. The pending UI blocks, the component map and the native-ID
// registry are shared between threads and guarded by m_lock. Owner: the module record of its
// bridge; one UI manager per bridge, all sharing the process's shadow queue.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRCallbacks.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"
#include "Zephra/Base/NativeModules/ZPRViewHosting.h"
#include "Zephra/Modules/ZPRComponentTrees.h"
#include "Zephra/Modules/ZPRLayoutRecord.h"
#include "Zephra/Modules/ZPRUIManagerObserverCoordinator.h"
#include "Zephra/Views/ZPRViewManagerOwner.h"
#include "dynamic/dynamic.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zephra {

class View;
class ZPRBridgeMethod;
class ZPRComponentData;
struct ZPRModuleClass;
class ZPRLayoutAnimation;
class ZPRLayoutAnimationGroup;
class ZPRRootShadowView;
class ViewAnimator;
struct ZPRViewManagerClass;

class ZPRUIManager;
// Runs on the main queue with the UI manager and its view registry.
using ZPRUIBlock = std::function<void(ZPRUIManager&, ZPRNativeViewRegistry&)>;

// Posted on the shadow queue, with the UI manager as object, before views are laid out again for
// a new content size multiplier.
inline constexpr const char* kZPRUIManagerWillUpdateViewsDueToContentSizeMultiplierChangeNotification
    = "ZPRUIManagerWillUpdateViewsDueToContentSizeMultiplierChangeNotification";
// Posted by the accessibility manager when the user's text size changes.
inline constexpr const char* kZPRAccessibilityManagerDidUpdateMultiplierNotification = "ZPRAccessibilityManagerDidUpdateMultiplierNotification";
// Posted by the platform when the device turns; user info "orientation" holds a ZPRDeviceOrientation.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

enum class ZPRDeviceOrientation : int64_t {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// The body of "namedOrientationDidChange" for an orientation, or none for those that send nothing.
std::optional<dynamic> ZPROrientationEventBody(ZPRDeviceOrientation orientation);

// The script's registration name of an event: its first three characters replaced by "on"
// ("topScroll" is "onScroll").
std::string ZPRRegistrationNameOfEvent(const std::string& eventName);

// The accessibility manager's answer for the user's text size multiplier, when it has one.
class ZPRContentSizeMultiplierProviding {
public:
    virtual ~ZPRContentSizeMultiplierProviding() = default;
    virtual std::optional<double> multiplier() const = 0;
};

// What the UI manager reads of a root content view it registers (beside its tag): the size its
// content may take. A root view without it lays out in its bounds' size.
class ZPRRootContentViewSizing {
public:
    virtual ~ZPRRootContentViewSizing() = default;
    virtual CGSize availableSize() const = 0;
};

// A view that holds a root content view and takes its laid-out size as its intrinsic size.
class ZPRIntrinsicContentSizing {
public:
    virtual ~ZPRIntrinsicContentSizing() = default;
    virtual void setIntrinsicContentSize(CGSize) = 0;
};

class ZPRUIManager final : public ZPRBridgeModule,
                           public ZPRInitializing,
                           public ZPRBatchCompletionObserving,
                           public ZPRConstantsExporting,
                           public ZPRInvalidating,
                           public ZPRViewHosting,
                           public ZPRViewManagerOwner,
                           public std::enable_shared_from_this<ZPRUIManager> {
public:
    static std::string_view moduleName() { return "UIManager"; }
    // Creation and constants need nothing of the main queue: the constants are plain values, and the
    // main-queue work of setup (the device-event observers) is posted there by initialize().
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    ZPRUIManager();
    ~ZPRUIManager() override;

    // Setup: a component data for every view manager class of the bridge, and the observers.
    void initialize() override;
    // The same with the view manager classes given, for a UI manager without a bridge.
    void setUpWithViewManagerClasses(const std::vector<const ZPRViewManagerClass*>& classes);
    std::shared_ptr<DispatchQueue> methodQueue() const override;

    // Exported methods, called on the shadow queue.
    void createView(double zephraTag, std::optional<std::string> viewName, double rootTag, dynamic props);
    void updateView(double zephraTag, std::optional<std::string> viewName, dynamic props);
    void setChildren(double containerTag, std::optional<std::vector<double>> zephraTags);
    void manageChildren(double containerTag, std::optional<std::vector<double>> moveFromIndices,
        std::optional<std::vector<double>> moveToIndices, std::optional<std::vector<double>> addChildZephraTags,
        std::optional<std::vector<double>> addAtIndices, std::optional<std::vector<double>> removeAtIndices);
    void removeSubviewsFromContainerWithID(double containerID);
    void replaceExistingNonRootView(double zephraTag, double newZephraTag);
    void removeRootView(double rootZephraTag);
    void focus(double zephraTag);
    void blur(double zephraTag);
    void findSubviewIn(double zephraTag, CGPoint point, ZPRResponseSenderBlock callback);
    void dispatchViewManagerCommand(double zephraTag, dynamic commandID, dynamic commandArgs);
    void measure(double zephraTag, ZPRResponseSenderBlock callback);
    void measureInWindow(double zephraTag, ZPRResponseSenderBlock callback);
    void viewIsDescendantOf(double zephraTag, double ancestor, ZPRResponseSenderBlock callback);
    void measureLayout(double zephraTag, double ancestorZephraTag, ZPRResponseSenderBlock errorCallback, ZPRResponseSenderBlock callback);
    void measureLayoutRelativeToParent(double zephraTag, ZPRResponseSenderBlock errorCallback, ZPRResponseSenderBlock callback);
    void setJSResponder(double zephraTag, bool blockNativeResponder);
    void clearJSResponder();
    void configureNextLayoutAnimation(dynamic config, ZPRResponseSenderBlock callback, ZPRResponseSenderBlock errorCallback);
    // Synchronous, on the script thread.
    dynamic lazilyLoadView(std::optional<std::string> name);

    // Any thread: the view configs of every component.
    dynamic constantsToExport() override;

    // Called on the shadow queue.
    // The end of a batch of script calls: layout and one mounting step.
    void batchDidComplete() override;
    // Layout and mounting now, unless a batch is under way or the bridge is loading.
    void setNeedsLayout();
    void registerRootViewTag(int64_t rootTag);
    std::shared_ptr<ZPRShadowView> shadowViewForZephraTag(int64_t zephraTag) const;
    std::optional<std::string> viewNameForZephraTag(int64_t zephraTag) const;
    void addUIBlock(ZPRUIBlock block);
    void prependUIBlock(ZPRUIBlock block);

    // Called on the main queue.
    // Registers a root content view: its tag and available size become a shadow root.
    void registerRootView(const std::shared_ptr<View>& rootView);
    void setAvailableSize(CGSize availableSize, const View& rootView);
    void setSize(CGSize size, const View& view);
    void setIntrinsicContentSize(CGSize size, const View& view);
    void setLocalData(dynamic localData, const View& view);
    std::shared_ptr<View> viewForZephraTag(int64_t zephraTag) const;
    // Completes (on the main queue) with the root view that holds the tag's view, or null.
    void rootViewForZephraTag(std::optional<int64_t> zephraTag, std::function<void(std::shared_ptr<View>)> completion);
    void setNextLayoutAnimationGroup(std::shared_ptr<ZPRLayoutAnimationGroup> group);
    // The animator layout animations run on: the main thread's unless the owner gives another,
    // which must outlive this UI manager's animations.
    ViewAnimator& viewAnimator();
    void setViewAnimator(ViewAnimator* animator);
    void synchronouslyUpdateViewOnUIThread(int64_t zephraTag, const std::string& viewName, const dynamic& props);
    // The script's responder view, process-wide.
    static std::shared_ptr<View> JSResponder();

    // Any thread.
    ZPRUIManagerObserverCoordinator& observerCoordinator() { return *m_observerCoordinator; }
    // True when no UI block waits for a mounting step and no mounting step is under way.
    bool isIdle() const;
    // Files the view under "<root tag>-<native ID>" (on the shadow queue, where its root is known).
    void setNativeID(const std::optional<std::string>& nativeID, const std::shared_ptr<View>& view) override;
    std::shared_ptr<View> viewForNativeID(const std::optional<std::string>& nativeID, std::optional<int64_t> rootTag) const;
    std::shared_ptr<DispatchQueue> shadowQueue() const override;

    // On the script thread at bridge teardown.
    void invalidate() override;

    // ZPRViewHosting, for the bridge's view registry.
    std::shared_ptr<void> hostedViewForZephraTag(int64_t zephraTag) override;
    void addHostedUIBlock(std::function<void()> block) override;

    // Device events.
    void didReceiveNewContentSizeMultiplier();
    void namedOrientationDidChange(ZPRDeviceOrientation orientation);

    // The component data of a name, or null. Any thread.
    std::shared_ptr<ZPRComponentData> componentDataForName(const std::string& name) const;

private:
    struct PendingProps {
        std::weak_ptr<ZPRShadowView> view;
        std::vector<std::string> names;
    };

    // Posts change to the shadow queue for the shadow view of a view's tag.
    template <typename ShadowViewType>
    void updateShadowViewOf(const View& view, std::function<bool(ShadowViewType&)> change);

    // Queues the early making of a native view; drainEarlyCreations() runs the queued steps.
    void createNativeViewEarly(std::function<void()> step);
    void drainEarlyCreations();

    // Children.
    void manageChildren(int64_t containerTag, ZPRChildChanges changes);
    void purgeRootChildren(int64_t rootTag);

    // End of batch (ZPRUIManagerLayout.cpp).
    void dispatchPropsDidChange();
    void dispatchChildrenDidChange();
    void layoutAndMount();
    ZPRUIBlock uiBlockWithLayoutUpdateForRootView(const std::shared_ptr<ZPRShadowView>& rootShadowView);
    void flushUIBlocksWithCompletion(std::function<void()> completion);
    static void removeChildrenWithAnimation(ZPRUIManager& manager, View& container, const std::vector<std::shared_ptr<View>>& children);
    void recordUpdatedProps(const std::shared_ptr<ZPRShadowView>& view, const dynamic& props);
    void recordUpdatedChildren(const std::shared_ptr<ZPRShadowView>& container);

    // Queries.
    void sendDeviceEvent(const std::string& name, dynamic body);
    dynamic viewConfigConstants(ZPRComponentData& componentData, dynamic& directEvents, dynamic& bubblingEvents) const;
    void fileComponentData(std::shared_ptr<ZPRComponentData> componentData);
    const std::vector<std::shared_ptr<ZPRBridgeMethod>>& commandMethods(const ZPRModuleClass& managerClass);

    bool isInvalidated() const { return m_invalidated.load(); }

    mutable std::mutex m_lock;
    std::deque<ZPRUIBlock> m_pendingUIBlocks; // Guarded by m_lock.
    std::map<std::string, std::shared_ptr<ZPRComponentData>> m_componentDataByName; // Guarded by m_lock.
    std::unordered_map<std::string, std::weak_ptr<View>> m_nativeIDRegistry; // Guarded by m_lock.
    // Native views to make early on the main queue, in creation order; one main-queue task takes
    // every step queued by then. Guarded by m_lock.
    std::vector<std::function<void()>> m_earlyCreations;

    std::vector<int64_t> m_rootViewTags; // Shadow queue; registration order.
    ZPRShadowViewRegistry m_shadowViewRegistry; // Shadow queue.
    std::vector<PendingProps> m_shadowViewsWithUpdatedProps; // Shadow queue.
    std::unordered_map<const ZPRShadowView*, size_t> m_updatedPropsIndex; // Shadow queue; into the list above.
    std::vector<std::weak_ptr<ZPRShadowView>> m_shadowViewsWithUpdatedChildren; // Shadow queue.
    std::set<const ZPRShadowView*> m_updatedChildrenIndex; // Shadow queue.

    // The exported methods of each view manager class that received a command, in module order.
    std::unordered_map<const ZPRModuleClass*, std::vector<std::shared_ptr<ZPRBridgeMethod>>> m_commandMethods; // Shadow queue.

    ZPRNativeViewRegistry m_viewRegistry; // Main queue.
    std::shared_ptr<ZPRLayoutAnimationGroup> m_layoutAnimationGroup; // Main queue.
    // The group's script callback, called once by whichever of its animations ends last first;
    // shared with the animations' completions. Main queue.
    std::shared_ptr<ZPRResponseSenderBlock> m_layoutAnimationCallback;
    ViewAnimator* m_viewAnimator = nullptr; // Main queue; not owned, null for the main thread's.

    // Set by invalidate(): no UI block is queued and no root registered after it.
    std::atomic<bool> m_invalidated { false };
    // Mounting steps handed to the main queue whose completion has not run yet.
    std::atomic<int64_t> m_mountingStepsInFlight { 0 };
    const std::shared_ptr<ZPRUIManagerObserverCoordinator> m_observerCoordinator;
    ObserverToken m_contentSizeObserver; // Main queue.
    ObserverToken m_orientationObserver; // Main queue.
};

} // namespace zephra
