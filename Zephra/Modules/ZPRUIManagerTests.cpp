/*
 * Tests the UI manager without a bridge, on the real shadow queue and the main run loop: creating,
 * moving and removing views in both trees, contained faults, measurement, the responder,
 * constants, pushed sizes, invalidation and layout animations. The fixture's batch helper runs the
 * calls and batchDidComplete synchronously on the shadow queue, spins the main run loop until
 * RecordingObserver counts one more mounting, then drains what is left. As a result, every
 * expectation after a batch sees the native views already mounted. RecordingObserver is called
 * from both queues, so it keeps its journal under a mutex. TearDown invalidates the manager and
 * syncs both queues so that no work from one test reaches the next.
 */
#include "Zephra/Modules/ZPRUIManager.h"

#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Modules/ZPRRootTag.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ViewAnimation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephra {
namespace {

// Records the notifications of each batch end, and wakes the main loop when mounting is over.
class RecordingObserver : public ZPRUIManagerObserver {
public:
    void uiManagerWillPerformLayout(ZPRUIManager&) override { record("willLayout"); }
    void uiManagerDidPerformLayout(ZPRUIManager&) override { record("didLayout"); }
    void uiManagerWillPerformMounting(ZPRUIManager&) override { record("willMount"); }
    bool uiManagerPerformMountingWithBlock(ZPRUIManager&, const ZPRUIManagerMountingBlock& block) override
    {
        record("offered");
        // Returning false leaves the mounting to the manager. Returning true reports that the
        // block has already run here, which is what takesMounting selects.
        if (!takesMounting)
            return false;
        block();
        return true;
    }
    void uiManagerDidPerformMounting(ZPRUIManager&) override
    {
        record("didMount");
        // mounted is atomic because the test thread polls it while this notification can arrive
        // from another queue.
        ++mounted;
        // The empty task wakes a runOnce that is waiting with a five-second limit, so the waiting
        // loop sees the new count at once.
        mainQueue()->async([] { });
    }

    std::vector<std::string> journal()
    {
        std::lock_guard lock(m_lock);
        // Returns a copy made under the lock, so the caller can compare it while notifications
        // keep arriving.
        return m_journal;
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_journal.clear();
    }

    std::atomic<int> mounted { 0 };
    // Read on the shadow queue, set by the test between batches.
    std::atomic<bool> takesMounting { false };

private:
    void record(std::string entry)
    {
        std::lock_guard lock(m_lock);
        m_journal.push_back(std::move(entry));
    }
    std::mutex m_lock;
    std::vector<std::string> m_journal;
};

dynamic box(double width, double height)
{
    // Props for a fixed-size view. Layout stacks the root's children top to bottom, as the frames
    // in the tests show.
    dynamic props = dynamic::object("width", width);
    props.insert("height", height);
    return props;
}

// A UI manager without a bridge, with the base view manager's component and one root of 400 x 800.
class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_shared<ZPRUIManager>();
        // Only the base view manager is registered, so ZPRView is the one component and any other
        // name has none.
        manager->setUpWithViewManagerClasses({ &ZPRViewManagerClassOf<ZPRViewManager>() });
        manager->observerCoordinator().addObserver(observer);
        rootTag = ZPRAllocateRootTag();
        rootView = View::make(CGRect { 0, 0, 400, 800 });
        // The root's native view carries the allocated tag before registration, which makes
        // view(rootTag) resolve to it.
        setZephraTag(*rootView, rootTag);
        manager->registerRootView(rootView);
    }

    void TearDown() override
    {
        manager->invalidate();
        // Lets the teardown reach both queues before the next test's manager.
        ZPRShadowQueue()->sync([] { });
        drainMainQueue();
        ZPRShadowQueue()->sync([] { });
    }

    static void drainMainQueue()
    {
        // runOnce with a zero timeout returns true while it still finds work, so the loop ends
        // once the main queue is empty.
        while (RunLoop::main()->runOnce(Clock::Duration::zero())) { }
    }

    // Runs the calls on the shadow queue as one batch of the script, then waits until the mounting
    // step has run on the main queue and the observers have heard of it.
    void batch(const std::function<void(ZPRUIManager&)>& calls)
    {
        // Reading the count first makes the wait below end on this batch's mounting, not on an
        // earlier one.
        int before = observer->mounted.load();
        ZPRShadowQueue()->sync([&] {
            calls(*manager);
            manager->batchDidComplete();
        });
        while (observer->mounted.load() == before)
            RunLoop::main()->runOnce(std::chrono::seconds(5));
        drainMainQueue();
    }

    // sync returns only after work has run, so anything written inside is visible to the caller.
    void onShadowQueue(const std::function<void()>& work) { ZPRShadowQueue()->sync(work); }

    std::shared_ptr<View> view(int64_t tag) { return manager->viewForZephraTag(tag); }

    std::vector<int64_t> nativeChildTags(int64_t tag)
    {
        std::vector<int64_t> tags;
        for (const auto& child : zephraSubviews(*view(tag)))
            tags.push_back(zephraTag(*child).value_or(-1));
        return tags;
    }

    std::vector<int64_t> shadowChildTags(int64_t tag)
    {
        std::vector<int64_t> tags;
        // Shadow views are read only on the shadow queue.
        onShadowQueue([&] {
            for (const auto& child : manager->shadowViewForZephraTag(tag)->zephraSubviews())
                tags.push_back(child->zephraTag());
        });
        return tags;
    }

    // Creates the views (tag -> size) under the root, in order.
    void createUnderRoot(const std::vector<std::pair<int64_t, dynamic>>& views)
    {
        batch([&](ZPRUIManager& m) {
            std::vector<double> order;
            for (const auto& [tag, props] : views) {
                m.createView(tag, "ZPRView", rootTag, props);
                order.push_back(tag);
            }
            // setChildren fixes the order, which decides the stacking. A 100 x 50 view followed by
            // a 200 x 30 view puts the second at y 50.
            m.setChildren(rootTag, order);
        });
    }

    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    std::shared_ptr<ZPRUIManager> manager;
    std::shared_ptr<View> rootView;
    int64_t rootTag = 0;
};

TEST_F(UIManagerTest, CreatedViewsMountAtTheFramesLayoutComputes)
{
    ASSERT_NE(manager->componentDataForName("ZPRView"), nullptr);
    createUnderRoot({ { 2, box(100, 50) }, { 3, box(200, 30) } });
    ASSERT_NE(view(2), nullptr);
    ASSERT_NE(view(3), nullptr);
    EXPECT_EQ(nativeChildTags(rootTag), (std::vector<int64_t> { 2, 3 }));
    EXPECT_EQ(view(2)->superview(), rootView);
    EXPECT_EQ(view(2)->frame(), (CGRect { 0, 0, 100, 50 }));
    // View 3 starts where view 2's height ends, at y 50.
    EXPECT_EQ(view(3)->frame(), (CGRect { 0, 50, 200, 30 }));

    // A style change moves what follows it, in the next batch's single mounting step.
    int mountedBefore = observer->mounted;
    batch([](ZPRUIManager& m) { m.updateView(2, "ZPRView", box(100, 70)); });
    // The batch mounts exactly once, and view 3 follows view 2's new height down to y 70.
    EXPECT_EQ(observer->mounted, mountedBefore + 1);
    EXPECT_EQ(view(2)->frame(), (CGRect { 0, 0, 100, 70 }));
    EXPECT_EQ(view(3)->frame(), (CGRect { 0, 70, 200, 30 }));
}

TEST_F(UIManagerTest, ManageChildrenChangesBothTreesAlikeAndRefusesBadRequests)
{
    createUnderRoot({ { 2, box(10, 10) }, { 3, box(10, 10) }, { 4, box(10, 10) } });
    ZPRCapturedLog log;
    batch([&](ZPRUIManager& m) {
        m.createView(9, "ZPRView", rootTag, box(10, 10));
        // Move A (2) to 2 and add X (9) at 0: [X, B, A, C].
        m.manageChildren(rootTag, std::vector<double> { 0 }, std::vector<double> { 2 }, std::vector<double> { 9 },
            std::vector<double> { 0 }, std::vector<double> {});
        // Refused: the lists differ in length; an index past the end; a child that has a parent.
        m.manageChildren(rootTag, std::vector<double> { 0, 1 }, std::vector<double> { 1 }, std::nullopt, std::nullopt, std::nullopt);
        m.manageChildren(rootTag, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::vector<double> { 7 });
        m.setChildren(3, std::vector<double> { 4 });
        // The rest of the batch still applies.
        m.manageChildren(rootTag, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::vector<double> { 3 });
    });
    // After the first call the order is [9, 3, 2, 4]. The final call removes index 3, which is
    // view 4, leaving [9, 3, 2] in both trees.
    EXPECT_EQ(shadowChildTags(rootTag), (std::vector<int64_t> { 9, 3, 2 }));
    EXPECT_EQ(nativeChildTags(rootTag), (std::vector<int64_t> { 9, 3, 2 }));
    // The refused setChildren left view 3 without children.
    EXPECT_EQ(nativeChildTags(3), (std::vector<int64_t> {}));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "moveFromIndices has 2 entries but moveToIndices has 1"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "removedChildren count (0) was not what we expected (1)"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "view #4 already has a parent"));
    // The removed child (4) is gone from both registries.
    EXPECT_EQ(view(4), nullptr);
    onShadowQueue([&] { EXPECT_EQ(manager->shadowViewForZephraTag(4), nullptr); });
    EXPECT_EQ(view(9)->frame(), (CGRect { 0, 0, 10, 10 }));
    // Each child is 10 high, so view 2, third in order, sits at y 20.
    EXPECT_EQ(view(2)->frame(), (CGRect { 0, 20, 10, 10 }));
}

// The two deprecated child operations warn, then act through manageChildren on both trees.
TEST_F(UIManagerTest, DeprecatedChildOperations)
{
    createUnderRoot({ { 2, box(10, 10) }, { 3, box(10, 10) } });
    ZPRCapturedLog log;
    batch([&](ZPRUIManager& m) {
        m.createView(7, "ZPRView", rootTag, box(10, 10));
        // View 7 takes view 3's slot after view 2.
        m.replaceExistingNonRootView(3, 7);
    });
    EXPECT_EQ(shadowChildTags(rootTag), (std::vector<int64_t> { 2, 7 }));
    EXPECT_EQ(nativeChildTags(rootTag), (std::vector<int64_t> { 2, 7 }));
    EXPECT_EQ(view(3), nullptr);
    // Removing every subview of the root deletes those views as well, so view 2 leaves the native
    // registry.
    batch([&](ZPRUIManager& m) { m.removeSubviewsFromContainerWithID(rootTag); });
    EXPECT_EQ(shadowChildTags(rootTag), (std::vector<int64_t> {}));
    EXPECT_EQ(nativeChildTags(rootTag), (std::vector<int64_t> {}));
    EXPECT_EQ(view(2), nullptr);
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "ZPRUIManager.replaceExistingNonRootView method is deprecated"));
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "ZPRUIManager.removeSubviewsFromContainerWithID method is deprecated"));
}

TEST_F(UIManagerTest, ContainedFaults)
{
    createUnderRoot({ { 2, box(10, 10) } });
    std::shared_ptr<View> original = view(2);
    ZPRCapturedLog log;
    bool blockAfterTheThrowRan = false;
    batch([&](ZPRUIManager& m) {
        // Tag 2 is already in use, so this create is refused and the existing view keeps its 10 x
        // 10 frame.
        m.createView(2, "ZPRView", rootTag, box(50, 50));
        m.createView(5, "NoSuchComponent", rootTag, dynamic::object());
        // The throwing block is logged, and the next block still runs in the same flush.
        m.addUIBlock([](ZPRUIManager&, ZPRNativeViewRegistry&) { throw std::runtime_error("broken block"); });
        m.addUIBlock([&](ZPRUIManager&, ZPRNativeViewRegistry&) { blockAfterTheThrowRan = true; });
        // 99 is beyond ZPRView's command count, "noSuchCommand" matches no command name, and true
        // is neither a string nor a number.
        m.dispatchViewManagerCommand(2, 99, dynamic::array());
        m.dispatchViewManagerCommand(2, "noSuchCommand", dynamic::array());
        m.dispatchViewManagerCommand(2, true, dynamic::array());
    });
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a view with tag #2 already exists"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "No component found for view with name \"NoSuchComponent\""));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Exception thrown while executing UI block: broken block"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "command 99 of ZPRView is out of range"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "No command found with name \"noSuchCommand\""));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "dispatchViewManagerCommand must be called with a string or integer command"));
    EXPECT_TRUE(blockAfterTheThrowRan);
    EXPECT_EQ(view(2), original);
    EXPECT_EQ(view(2)->frame(), (CGRect { 0, 0, 10, 10 }));
    EXPECT_EQ(view(5), nullptr);
}

TEST_F(UIManagerTest, BatchEndOrderAndMountingTakeover)
{
    createUnderRoot({ { 2, box(10, 10) } });
    observer->clear();
    // Nothing changed: no layout block, an empty flush, and still the mounting notification.
    batch([](ZPRUIManager&) { });
    // There is no "offered" entry: with nothing to mount, no block is offered, yet willMount and
    // didMount still arrive.
    EXPECT_EQ(observer->journal(), (std::vector<std::string> { "willLayout", "didLayout", "willMount", "didMount" }));

    observer->clear();
    batch([](ZPRUIManager& m) { m.updateView(2, "ZPRView", box(20, 20)); });
    // The observer declines the offered block here, so the manager mounts on its own.
    EXPECT_EQ(observer->journal(), (std::vector<std::string> { "willLayout", "didLayout", "willMount", "offered", "didMount" }));

    // An observer that takes the mounting block over runs it itself.
    observer->clear();
    observer->takesMounting = true;
    // batch() is not used here. With the block taken over, the whole sequence down to didMount
    // finishes inside this sync, as the journal checked right after shows.
    ZPRShadowQueue()->sync([&] {
        manager->updateView(2, "ZPRView", box(30, 30));
        manager->batchDidComplete();
    });
    EXPECT_EQ(observer->journal(), (std::vector<std::string> { "willLayout", "didLayout", "willMount", "offered", "didMount" }));
}

TEST_F(UIManagerTest, MeasurementCallbacks)
{
    dynamic padded = box(200, 100);
    // The padding puts view 3 at y 10 inside view 2, which gives every measurement a non-zero
    // offset.
    padded.insert("paddingTop", 10);
    createUnderRoot({ { 2, padded } });
    batch([&](ZPRUIManager& m) {
        m.createView(3, "ZPRView", rootTag, box(50, 40));
        m.setChildren(2, std::vector<double> { 3 });
    });
    std::vector<std::pair<std::string, dynamic::Array>> results;
    std::mutex lock;
    // Each recorder labels its answers with a name. results is locked because answers come both
    // from UI blocks and straight from the shadow queue.
    auto recorder = [&](std::string name) {
        return [&, name](dynamic::Array arguments) {
            std::lock_guard guard(lock);
            results.emplace_back(name, std::move(arguments));
        };
    };
    ZPRCapturedLog log;
    batch([&](ZPRUIManager& m) {
        m.measure(3, recorder("measure"));
        m.measure(404, recorder("measure missing"));
        m.measureInWindow(3, recorder("measureInWindow"));
        // The "never" recorder is passed wherever a call must not happen, including
        // measureLayout's third argument.
        m.measureLayout(3, rootTag, recorder("never"), recorder("measureLayout"));
        m.measureLayout(rootTag, 3, recorder("never"), recorder("measureLayout not a descendant"));
        m.viewIsDescendantOf(3, rootTag, recorder("descendant"));
        m.viewIsDescendantOf(rootTag, 3, recorder("not descendant"));
        m.viewIsDescendantOf(3, 404, recorder("never"));
        m.findSubviewIn(rootTag, CGPoint { 5, 15 }, recorder("findSubviewIn"));
    });
    std::map<std::string, dynamic::Array> byName(results.begin(), results.end());
    // Equal sizes mean that no name answered twice.
    EXPECT_EQ(results.size(), byName.size());
    EXPECT_EQ(byName["measure"], (dynamic::Array { 0, 10, 50, 40, 0, 10 }));
    // The missing view still answers, with no arguments.
    EXPECT_EQ(byName["measure missing"], dynamic::Array {});
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "measure cannot find view with tag #404"));
    EXPECT_EQ(byName["measureInWindow"], (dynamic::Array { 0, 10, 50, 40 }));
    EXPECT_EQ(byName["measureLayout"], (dynamic::Array { 0, 10, 50, 40 }));
    // The reversed measureLayout only logs and does not call back.
    EXPECT_FALSE(byName.contains("measureLayout not a descendant"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "is not a descendant of"));
    EXPECT_EQ(byName["descendant"], (dynamic::Array { true }));
    EXPECT_EQ(byName["not descendant"], (dynamic::Array { false }));
    EXPECT_FALSE(byName.contains("never"));
    // Point {5, 15} falls in view 3, which sits at {0, 10, 50, 40} in root coordinates.
    EXPECT_EQ(byName["findSubviewIn"], (dynamic::Array { 3, 0, 10, 50, 40 }));
}

TEST_F(UIManagerTest, OnLayoutIsSentOncePerChange)
{
    createUnderRoot({ { 2, box(10, 10) } });
    std::vector<dynamic> events;
    onShadowQueue([&] { manager->shadowViewForZephraTag(2)->setOnLayout([&](const dynamic& body) { events.push_back(body); }); });
    batch([](ZPRUIManager& m) { m.updateView(2, "ZPRView", box(30, 20)); });
    // The same size again leaves the layout unchanged, so no second event is sent.
    batch([](ZPRUIManager& m) { m.updateView(2, "ZPRView", box(30, 20)); });
    ASSERT_EQ(events.size(), 1u);
    dynamic expected = dynamic::object("x", 0);
    expected.insert("y", 0);
    expected.insert("width", 30);
    expected.insert("height", 20);
    // The event body nests the frame under "layout".
    EXPECT_EQ(events[0], dynamic::object("layout", expected));
}

TEST_F(UIManagerTest, RemovingARootPurgesBothTrees)
{
    createUnderRoot({ { 2, box(10, 10) }, { 3, box(10, 10) } });
    // Removing the root drops it and every descendant from both registries.
    batch([&](ZPRUIManager& m) { m.removeRootView(rootTag); });
    EXPECT_EQ(view(rootTag), nullptr);
    EXPECT_EQ(view(2), nullptr);
    EXPECT_EQ(view(3), nullptr);
    onShadowQueue([&] {
        EXPECT_EQ(manager->shadowViewForZephraTag(rootTag), nullptr);
        EXPECT_EQ(manager->shadowViewForZephraTag(2), nullptr);
    });
}

TEST_F(UIManagerTest, ResponderAndNativeIDs)
{
    createUnderRoot({ { 3, box(10, 10) } });
    ZPRCapturedLog log;
    batch([](ZPRUIManager& m) { m.setJSResponder(3, false); });
    // JSResponder is read on the test thread, which runs the main loop, as the method's main-queue
    // assertion requires.
    EXPECT_EQ(ZPRUIManager::JSResponder(), view(3));
    // Tag 40 is even and unknown, so the responder is cleared and nothing is logged. The odd tag
    // 41 below warns.
    batch([](ZPRUIManager& m) { m.setJSResponder(40, false); });
    EXPECT_EQ(ZPRUIManager::JSResponder(), nullptr);
    EXPECT_EQ(log.count(ZPRLogLevelWarning), 0u);
    batch([](ZPRUIManager& m) { m.setJSResponder(41, false); });
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "Invalid view set to be the JS responder - tag 41"));

    manager->setNativeID(std::string("header"), view(3));
    // The empty sync on the shadow queue comes before the lookups, so the native ID is registered
    // by the time they run.
    onShadowQueue([] { });
    EXPECT_EQ(manager->viewForNativeID(std::string("header"), rootTag), view(3));
    // A native ID is found only under the root it was set in; another root tag finds nothing.
    EXPECT_EQ(manager->viewForNativeID(std::string("header"), rootTag + 10), nullptr);
    EXPECT_EQ(manager->viewForNativeID(std::nullopt, rootTag), nullptr);
}

TEST_F(UIManagerTest, ConstantsDescribeEachComponent)
{
    dynamic constants = manager->constantsToExport();
    ASSERT_TRUE(constants.contains("ZPRView"));
    const dynamic& config = constants["ZPRView"];
    // viewConfigConstants gives every component all five keys.
    for (const char* key : { "Manager", "NativeProps", "baseModuleName", "directEventTypes", "bubblingEventTypes" })
        EXPECT_TRUE(config.contains(key)) << key;
    EXPECT_TRUE(config["NativeProps"].isObject());
    EXPECT_EQ(config["directEventTypes"]["topLayout"], dynamic::object("registrationName", "onLayout"));
    // ZPRView is already registered, so lazy loading returns the empty object.
    EXPECT_EQ(manager->lazilyLoadView(std::string("ZPRView")), dynamic::object());
}

// A size a native view pushes lays the tree out again at once (no batch is under way without a
// bridge); a push for a view without a shadow view is only noted.
TEST_F(UIManagerTest, SizesPushedByNativeViewsRelayout)
{
    createUnderRoot({ { 2, box(10, 10) }, { 3, box(10, 10) } });
    ZPRCapturedLog log;
    int mountedBefore = observer->mounted;
    // The size triggers a layout and mounting of its own, and the loop below waits for it the way
    // batch() does.
    manager->setSize(CGSize { 70, 30 }, *view(2));
    while (observer->mounted == mountedBefore)
        RunLoop::main()->runOnce(std::chrono::seconds(5));
    drainMainQueue();
    EXPECT_EQ(view(2)->frame(), (CGRect { 0, 0, 70, 30 }));
    // View 3 moves to y 30, under view 2's new height.
    EXPECT_EQ(view(3)->frame(), (CGRect { 0, 30, 10, 10 }));

    auto stranger = View::make();
    setZephraTag(*stranger, 404);
    manager->setIntrinsicContentSize(CGSize { 5, 5 }, *stranger);
    // Syncing with the shadow queue lets the push's log line be written before the check.
    onShadowQueue([] { });
    EXPECT_TRUE(log.contains(ZPRLogLevelInfo, "Could not locate shadow view with tag #404"));
}

TEST_F(UIManagerTest, InvalidationEmptiesBothTreesAndStopsMounting)
{
    createUnderRoot({ { 2, box(10, 10) } });
    // These are the same queue syncs as in TearDown, so invalidation finishes on both queues.
    manager->invalidate();
    ZPRShadowQueue()->sync([] { });
    drainMainQueue();
    ZPRShadowQueue()->sync([] { });
    EXPECT_EQ(view(rootTag), nullptr);
    EXPECT_EQ(view(2), nullptr);
    bool blockRan = false;
    onShadowQueue([&] {
        EXPECT_EQ(manager->shadowViewForZephraTag(2), nullptr);
        manager->createView(5, "ZPRView", rootTag, box(10, 10));
        manager->addUIBlock([&](ZPRUIManager&, ZPRNativeViewRegistry&) { blockRan = true; });
        // Calls made after invalidation leave nothing queued: the manager is idle, and neither the
        // view nor the block appears after the main queue drains.
        EXPECT_TRUE(manager->isIdle());
    });
    drainMainQueue();
    EXPECT_FALSE(blockRan);
    EXPECT_EQ(view(5), nullptr);
}

// Animations on a manual clock: views created, moved and deleted in one batch animate together,
// a deleted view stays in place, untouchable, until its animation takes it away, and the script's
// callback runs once, after the last animation of the group to finish has ended.
TEST_F(UIManagerTest, LayoutAnimationCallbackRunsOnce)
{
    auto clock = std::make_shared<ManualClock>();
    // Because the animator runs on the manual clock, time moves only when the test advances it.
    ViewAnimator animator(clock, RunLoop::main());
    manager->setViewAnimator(&animator);
    createUnderRoot({ { 2, box(10, 10) }, { 3, box(10, 10) } });
    std::shared_ptr<View> leaving = view(3);

    auto linear = [](const char* property) {
        dynamic animation = dynamic::object("type", "linear");
        if (property)
            animation.insert("property", property);
        return animation;
    };
    // All three kinds last 100 ms: opacity for created and deleted views, and the default property
    // for moved ones.
    dynamic config = dynamic::object("duration", 100);
    config.insert("create", linear("opacity"));
    config.insert("update", linear(nullptr));
    config.insert("delete", linear("opacity"));
    std::vector<dynamic::Array> calls;
    ZPRCapturedLog log;
    batch([&](ZPRUIManager& m) {
        // The second, different configuration replaces the first with a warning.
        m.configureNextLayoutAnimation(dynamic::object("duration", 500), [&](dynamic::Array arguments) { calls.push_back(arguments); }, {});
        m.configureNextLayoutAnimation(config, [&](dynamic::Array arguments) { calls.push_back(arguments); }, {});
        m.createView(4, "ZPRView", rootTag, box(10, 10));
        // Adds view 4 at index 0 and removes index 1, which is view 3, so view 2 moves down to y
        // 10 under view 4.
        m.manageChildren(rootTag, std::nullopt, std::nullopt, std::vector<double> { 4 }, std::vector<double> { 0 }, std::vector<double> { 1 });
    });
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "Warning: Overriding previous layout animation with new one before the first began"));
    EXPECT_EQ(nativeChildTags(rootTag), (std::vector<int64_t> { 4, 2 }));
    // The deleted view leaves the registry at once but stays attached, with interaction off, until
    // its animation ends.
    EXPECT_EQ(view(3), nullptr);
    EXPECT_EQ(leaving->superview(), rootView);
    EXPECT_FALSE(leaving->isUserInteractionEnabled());
    // The callback waits for the animations to finish.
    EXPECT_TRUE(calls.empty());

    // The guard only turns a hang into a failure; a 100 ms animation needs about six frames.
    for (int frame = 0; frame < 600 && animator.pendingAnimationCount() > 0; ++frame) {
        // Each frame advances the clock 16 ms, then runs one pass of the main loop to deliver the
        // animation ticks.
        clock->advance(std::chrono::milliseconds(16));
        RunLoop::main()->runOnce(Clock::Duration::zero());
    }
    EXPECT_EQ(animator.pendingAnimationCount(), 0u);
    ASSERT_EQ(calls.size(), 1u);
    // There is one call, with true, and it comes only from the second configuration; the replaced
    // one never calls back.
    EXPECT_EQ(calls[0], (dynamic::Array { true }));
    EXPECT_EQ(leaving->superview(), nullptr);
    // The created view ends fully opaque after its opacity animation.
    EXPECT_EQ(view(4)->alpha(), 1);
    EXPECT_EQ(view(2)->frame(), (CGRect { 0, 10, 10, 10 }));

    // The group was used up by that layout: the next change is not animated.
    batch([](ZPRUIManager& m) { m.updateView(2, "ZPRView", box(20, 20)); });
    EXPECT_EQ(animator.pendingAnimationCount(), 0u);
    EXPECT_EQ(calls.size(), 1u);
    // Detaches the local animator before it goes out of scope, because the manager lives on until
    // TearDown.
    manager->setViewAnimator(nullptr);
}

TEST(UIManagerNames, EventRegistrationNamesAndOrientationBodies)
{
    EXPECT_EQ(ZPRRegistrationNameOfEvent("topScroll"), "onScroll");
    // Names of three characters or fewer keep only the "on" prefix.
    EXPECT_EQ(ZPRRegistrationNameOfEvent("top"), "on");
    EXPECT_EQ(ZPRRegistrationNameOfEvent("x"), "on");

    static const struct {
        // Each orientation that produces an event, with its expected name, angle and landscape
        // flag.
        ZPRDeviceOrientation orientation;
        const char* name;
        double degrees;
        bool isLandscape;
    } sending[] = {
        { ZPRDeviceOrientation::Portrait, "portrait-primary", 0, false },
        { ZPRDeviceOrientation::PortraitUpsideDown, "portrait-secondary", 180, false },
        { ZPRDeviceOrientation::LandscapeLeft, "landscape-secondary", 90, true },
        { ZPRDeviceOrientation::LandscapeRight, "landscape-primary", -90, true },
    };
    for (const auto& c : sending) {
        std::optional<dynamic> body = ZPROrientationEventBody(c.orientation);
        ASSERT_TRUE(body.has_value()) << c.name;
        EXPECT_EQ((*body)["name"], c.name);
        EXPECT_EQ((*body)["rotationDegrees"].asDouble(), c.degrees);
        EXPECT_EQ((*body)["isLandscape"], c.isLandscape);
    }
    // These three orientations produce no body, so no event is sent for them.
    for (auto silent : { ZPRDeviceOrientation::Unknown, ZPRDeviceOrientation::FaceUp, ZPRDeviceOrientation::FaceDown })
        EXPECT_FALSE(ZPROrientationEventBody(silent).has_value());
}

} // namespace
} // namespace zephra
