#include "Zephra/Views/ZPRRootView.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"
#include "Zephra/Views/ZPRRootContentView.h"
#include "Zephra/Views/ZPRTouchHandler.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zephra {
namespace {

// A batched bridge that loads nothing: it records the script calls made while it is valid,
// announces its start like the engine's, and finishes loading when the test says so.
class FakeBatchedBridge final : public ZPRBatchedBridge, public std::enable_shared_from_this<FakeBatchedBridge> {
public:
    explicit FakeBatchedBridge(std::weak_ptr<ZPRBridge> parent)
        : m_parent(std::move(parent))
    {
    }

    std::vector<std::string> calls; // "Module.method <arguments as JSON>".

    void finishLoading()
    {
        m_loading = false;
        auto parent = m_parent.lock();
        NotificationCenter::defaultCenter().post(std::string(ZPRJavaScriptDidLoadNotification), parent.get(),
            { { std::string(ZPRBridgeKey), std::shared_ptr<ZPRBatchedBridge>(shared_from_this()) } });
    }

    void start() override
    {
        auto parent = m_parent.lock();
        NotificationCenter::defaultCenter().post(std::string(ZPRJavaScriptWillStartLoadingNotification), parent.get(),
            { { std::string(ZPRBridgeKey), std::shared_ptr<ZPRBatchedBridge>(shared_from_this()) } });
    }
    void invalidate() override { m_valid = false; }
    bool isLoading() const override { return m_loading; }
    bool isBatchActive() const override { return false; }
    void registerSegment(uint32_t, const std::string&) override { }
    std::shared_ptr<ZPRBridgeModule> moduleForClass(const ZPRModuleClass&) override { return nullptr; }
    bool moduleIsInitialized(const ZPRModuleClass&) override { return false; }
    std::vector<const ZPRModuleClass*> moduleClasses() const override { return {}; }
    void registerAdditionalModuleClasses(const std::vector<const ZPRModuleClass*>&) override { }

    bool isValid() const override { return m_valid; }
    bool moduleSetupComplete() const override { return true; }
    void enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments, std::function<void()>) override
    {
        // A bridge that is no longer valid drops the call.
        if (m_valid)
            calls.push_back(module + "." + method + " " + toJson(arguments));
    }
    void enqueueCallback(int64_t, dynamic) override { }
    void immediatelyCallTimer(double) override { }
    void dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>&) override { block(); }
    bool isScriptThread() const override { return false; }
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string&, ZPRModuleLookup) override { return nullptr; }
    void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>&, ZPRModuleData&) override { }
    std::shared_ptr<void> parentBridge() const override { return m_parent.lock(); }
    std::string bundleURL() const override { return {}; }
    void setBundleURL(std::string) override { }
    std::string sourceURLFromDelegate() const override { return {}; }
    std::shared_ptr<void> viewForZephraTag(int64_t) override { return nullptr; }
    void addUIBlock(std::function<void()>) override { }

private:
    std::weak_ptr<ZPRBridge> m_parent;
    bool m_loading = true;
    bool m_valid = true;
};

void drainMainQueue()
{
    while (RunLoop::main()->runOnce(Clock::Duration::zero())) { }
}

// A facade whose batched bridges are fakes, and a root view of 300 x 200 on it.
struct Host {
    std::vector<std::shared_ptr<FakeBatchedBridge>> batched;
    std::shared_ptr<ZPRBridge> bridge = ZPRBridge::create(
        [this](const std::shared_ptr<ZPRBridge>& parent) {
            batched.push_back(std::make_shared<FakeBatchedBridge>(parent));
            return batched.back();
        },
        std::nullopt, nullptr);
    std::shared_ptr<ZPRRootView> rootView = ZPRRootView::make(bridge, "Vantorel", nullptr, { 0, 0, 300, 200 });

    int64_t contentTag() const { return rootView->contentView() ? zephraTag(*rootView->contentView()).value_or(-1) : -1; }

    // A reload as the engine runs it: the new batched bridge starts loading, the old one's UI
    // manager tears down its root content view, then the new bundle finishes loading.
    void reload()
    {
        std::shared_ptr<ZPRRootContentView> old = rootView->contentView();
        bridge->didReceiveReloadCommand();
        drainMainQueue();
        if (old)
            old->invalidate();
        batched.back()->finishLoading();
    }
};

// At launch the content view exists and the start of the application is queued on the loading
// bridge with the root tag and empty properties; after a reload the application starts again on
// the new bridge under the next root tag, and the old bridge (no longer valid) drops the unmount.
TEST(ZPRRootView, StartsTheApplicationAndStartsItAgainUnderANewTagAfterAReload)
{
    Host host;
    ASSERT_EQ(host.batched.size(), 1u);
    const int64_t first = host.contentTag();
    EXPECT_EQ(first % 10, 1);
    EXPECT_EQ(host.rootView->zephraTag(), first);
    EXPECT_EQ(host.batched[0]->calls,
        (std::vector<std::string> { "AppRegistry.runApplication [\"Vantorel\",{\"rootTag\":" + std::to_string(first) + ",\"initialProps\":{}}]" }));
    host.batched[0]->finishLoading();
    EXPECT_EQ(host.batched[0]->calls.size(), 1u) << "the bridge that started it loading is the one that loaded";

    host.reload();
    ASSERT_EQ(host.batched.size(), 2u);
    EXPECT_EQ(host.contentTag(), first + 10);
    EXPECT_EQ(host.batched[0]->calls.size(), 1u);
    EXPECT_EQ(host.batched[1]->calls,
        (std::vector<std::string> { "AppRegistry.runApplication [\"Vantorel\",{\"rootTag\":" + std::to_string(first + 10) + ",\"initialProps\":{}}]" }));
    ASSERT_EQ(host.rootView->subviews().size(), 1u);
    EXPECT_EQ(host.rootView->subviews()[0], host.rootView->contentView());
}

// New properties start the application again once loading has finished; equal ones do not.
TEST(ZPRRootView, OnlyDifferentPropertiesAfterLoadingRunTheApplicationAgain)
{
    Host host;
    auto& calls = host.batched[0]->calls;
    host.rootView->setAppProperties(dynamic::object("a", 1)); // Still loading: stored only.
    EXPECT_EQ(calls.size(), 1u);
    host.batched[0]->finishLoading();
    host.rootView->setAppProperties(dynamic::object("a", 1));
    EXPECT_EQ(calls.size(), 1u);
    host.rootView->setAppProperties(dynamic::object("a", 2));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("\"initialProps\":{\"a\":2}"), std::string::npos) << calls[1];
}

// Sizes both ways: without flexibility the intrinsic size starts as the bounds and the content
// lays out in the bounds; a flexible axis is unbounded below and follows the content above.
TEST(ZPRRootView, FlexibleAxesFollowTheContent)
{
    Host host;
    EXPECT_EQ(host.rootView->intrinsicContentSize(), (CGSize { 300, 200 }));
    EXPECT_EQ(host.rootView->contentView()->availableSize(), (CGSize { 300, 200 }));

    struct Delegate final : ZPRRootViewDelegate {
        int changes = 0;
        void rootViewDidChangeIntrinsicSize(ZPRRootView&) override { ++changes; }
    } delegate;
    host.rootView->setDelegate(&delegate);

    host.rootView->setSizeFlexibility(ZPRRootViewSizeFlexibilityHeight);
    CGSize available = host.rootView->contentView()->availableSize();
    EXPECT_EQ(available.width, 300);
    EXPECT_TRUE(std::isinf(available.height));
    host.rootView->setIntrinsicContentSize({ 300, 450 }); // The content's laid-out size.
    EXPECT_EQ(host.rootView->sizeThatFits({ 1000, 1000 }), (CGSize { 300, 450 }));
    EXPECT_EQ(host.rootView->sizeThatFits({ 250, 400 }), (CGSize { 250, 400 }));
    host.rootView->setIntrinsicContentSize({ 300, 450 });
    host.rootView->setIntrinsicContentSize({ 0, 0 });
    host.rootView->setIntrinsicContentSize({ 0, 10 }); // Both empty: no news.
    EXPECT_EQ(delegate.changes, 2);

    host.rootView->setSizeFlexibility(ZPRRootViewSizeFlexibilityWidthAndHeight);
    available = host.rootView->contentView()->availableSize();
    EXPECT_TRUE(std::isinf(available.width) && std::isinf(available.height));
}

// The first script view inserted makes the content appear, and the notification goes out once
// however many follow; it hides the loading view.
TEST(ZPRRootView, ContentAppearsOnce)
{
    Host host;
    auto loading = View::make({ 0, 0, 20, 20 });
    host.rootView->setLoadingViewFadeDuration(0);
    host.rootView->setLoadingView(loading);
    EXPECT_EQ(loading->superview(), host.rootView);

    int posted = 0;
    ObserverToken observer = NotificationCenter::defaultCenter().addObserver(ZPRContentDidAppearNotification, host.rootView.get(),
        [&posted](const Notification&) { ++posted; });
    std::shared_ptr<ZPRRootContentView> content = host.rootView->contentView();
    for (int i = 0; i < 3; ++i) {
        auto child = ZPRView::make();
        setZephraTag(*child, 3 + 2 * i);
        content->insertZephraSubview(child, static_cast<size_t>(i));
    }
    EXPECT_FALSE(content->contentHasAppeared()) << "it appears after the mounting step, not during it";
    drainMainQueue();
    content->insertZephraSubview(ZPRView::make(), 3);
    drainMainQueue();
    EXPECT_TRUE(content->contentHasAppeared());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(loading->superview(), nullptr);
}

// Time to content: a root view made once the bridge has loaded starts the bridge's mark again, and
// the first script view mounted in its content view stops it; views mounted later leave it be.
TEST(ZPRRootView, TimeToContentRunsToTheFirstMountedView)
{
    Host host;
    host.batched[0]->finishLoading();
    ZPRPerformanceLogger& logger = *host.bridge->performanceLogger();
    logger.setValue(0, ZPRPerfTimeToContent); // Whatever the first root view left.
    auto startOf = [&logger] { return logger.valuesForTags()[2 * ZPRPerfTimeToContent]; };

    std::shared_ptr<ZPRRootView> second = ZPRRootView::make(host.bridge, "Vantorel", nullptr, { 0, 0, 300, 200 });
    ASSERT_TRUE(second->contentView());
    const int64_t started = startOf();
    EXPECT_NE(started, 0);
    EXPECT_EQ(logger.valueForTag(ZPRPerfTimeToContent), 0) << "not stopped before content";

    second->contentView()->insertZephraSubview(ZPRView::make(), 0);
    const int64_t stopped = logger.valueForTag(ZPRPerfTimeToContent);
    EXPECT_GE(stopped, started);
    second->contentView()->insertZephraSubview(ZPRView::make(), 1);
    EXPECT_EQ(logger.valueForTag(ZPRPerfTimeToContent), stopped);
    EXPECT_EQ(startOf(), started);
}

// Over the root's empty area a touch finds the content view, or nothing when touches pass
// through; over a script view it finds that view either way.
TEST(ZPRRootView, PassThroughLeavesTheEmptyAreaToWhatIsBehind)
{
    Host host;
    auto child = ZPRView::make({ 10, 10, 50, 50 });
    host.rootView->contentView()->addSubview(child);
    for (bool passThrough : { false, true }) {
        SCOPED_TRACE(passThrough);
        host.rootView->setPassThroughTouches(passThrough);
        EXPECT_EQ(host.rootView->passThroughTouches(), passThrough);
        std::shared_ptr<View> empty = host.rootView->contentView()->hitTest({ 200, 150 }, nullptr);
        EXPECT_EQ(empty, passThrough ? nullptr : std::static_pointer_cast<View>(host.rootView->contentView()));
        EXPECT_EQ(host.rootView->contentView()->hitTest({ 20, 20 }, nullptr), child);
    }
}

// Only the current content view may take itself away: one replaced already (its bridge torn down
// late) changes nothing. Invalidating unmounts the application once.
TEST(ZPRRootView, AStaleContentViewsInvalidationChangesNothing)
{
    Host host;
    host.batched[0]->finishLoading();
    std::shared_ptr<ZPRRootContentView> first = host.rootView->contentView();
    const int64_t firstTag = host.contentTag();

    // The new bundle loads before the old bridge's views are torn down.
    host.bridge->didReceiveReloadCommand();
    drainMainQueue();
    host.batched[1]->finishLoading();
    std::shared_ptr<ZPRRootContentView> second = host.rootView->contentView();
    ASSERT_NE(first, second);
    first->invalidate();
    EXPECT_EQ(host.rootView->contentView(), second);
    EXPECT_EQ(second->superview(), host.rootView);

    // The current one, invalidated twice, leaves the root view and unmounts once.
    second->invalidate();
    second->invalidate();
    EXPECT_EQ(host.rootView->contentView(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_FALSE(second->isUserInteractionEnabled());
    EXPECT_EQ(host.batched[1]->calls.back(), "AppRegistry.unmountApplicationComponentAtRootTag [" + std::to_string(firstTag + 10) + "]");
    EXPECT_EQ(std::count_if(host.batched[1]->calls.begin(), host.batched[1]->calls.end(),
                  [](const std::string& call) { return call.find("unmount") != std::string::npos; }),
        1);
}

// Destroying the root view invalidates its content view (the application is unmounted) without
// the content view calling back into the root view that is going away.
TEST(ZPRRootView, DestructionUnmountsWithoutCallingBack)
{
    Host host;
    std::shared_ptr<ZPRRootContentView> content = host.rootView->contentView();
    const int64_t tag = host.contentTag();
    host.rootView.reset();
    EXPECT_FALSE(content->isUserInteractionEnabled());
    EXPECT_EQ(host.batched[0]->calls.back(), "AppRegistry.unmountApplicationComponentAtRootTag [" + std::to_string(tag) + "]");
}

// The touch handler sits on the content view while it hosts the application and leaves it when
// the content view is torn down, whether by its bridge's UI manager or with its root view, so a
// torn-down tree neither keeps the handler nor reports touches to the script.
TEST(ZPRRootView, TeardownDetachesTheTouchHandler)
{
    auto hasHandler = [](const ZPRRootContentView& content) {
        const auto& recognizers = content.gestureRecognizers();
        std::shared_ptr<GestureRecognizer> handler = content.touchHandler();
        return std::find(recognizers.begin(), recognizers.end(), handler) != recognizers.end();
    };
    for (bool byRootViewDestruction : { false, true }) {
        SCOPED_TRACE(byRootViewDestruction ? "root view destroyed" : "invalidated");
        Host host;
        host.batched[0]->finishLoading();
        std::shared_ptr<ZPRRootContentView> content = host.rootView->contentView();
        ASSERT_TRUE(content && content->touchHandler());
        EXPECT_TRUE(hasHandler(*content));
        if (byRootViewDestruction)
            host.rootView.reset();
        else
            content->invalidate();
        EXPECT_FALSE(hasHandler(*content));
        EXPECT_TRUE(content->gestureRecognizers().empty());
    }
}

} // namespace
} // namespace zephra

namespace zephra {
namespace {

// A change of light or dark appearance reaching the root view is announced with the new one.
TEST(ZPRRootView, AnnouncesAppearanceChanges)
{
    Host host;
    std::vector<bool> darkness;
    ObserverToken observer = NotificationCenter::defaultCenter().addObserver(ZPRUserInterfaceStyleDidChangeNotification,
        host.rootView.get(), [&darkness](const Notification& notification) {
            if (const auto* appearance = notification.userInfoValue<ZPRColorAppearance>("traitCollection"))
                darkness.push_back(appearance->dark);
        });
    ZPRSetCurrentColorAppearance({ .dark = true });
    host.rootView->appearanceDidChange();
    ZPRSetCurrentColorAppearance({ .dark = false });
    host.rootView->appearanceDidChange();
    EXPECT_EQ(darkness, (std::vector { true, false }));
}

} // namespace
} // namespace zephra
