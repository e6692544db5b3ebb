/*
 * Tests ZPREventEmitter's listener counting through a table of steps, and its event delivery
 * through a recording module host. ZPRObservedEmitter counts start and stop notifications. After
 * each step's action, the test checks the listener count and both counters. The delivery test
 * attaches emitters to services built for the host and compares the script calls the host
 * recorded.
 */
#include "Zephra/Base/NativeModules/ZPREventEmitter.h"

#include "Zephra/Base/NativeModules/ZPRModuleServices.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

class ZPRObservedEmitter : public ZPREventEmitter {
public:
    using ZPREventEmitter::ZPREventEmitter;
    void startObserving() override { ++starts; }
    void stopObserving() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// One action and the state expected after it: count is the argument of a remove, listeners the
// count afterwards, and starts and stops the running totals.
struct Step {
    const char* action; // "add", "remove" or "invalidate".
    double count;
    int64_t listeners;
    int starts;
    int stops;
};

TEST(ZPREventEmitter, ListenerCounting)
{
    // Step 4 removes at zero and still stops. Step 8 (-3) removes nothing, and step 9 (1e300)
    // saturates. Step 10 does not stop at zero. Step 12 stops but keeps the count at 1.
    const Step steps[] = {
        { "add", 0, 1, 1, 0 },
        { "add", 0, 2, 1, 0 },
        { "remove", 1, 1, 1, 0 },
        { "remove", 1, 0, 1, 1 },
        { "remove", 0, 0, 1, 2 },
        { "add", 0, 1, 2, 2 },
        { "add", 0, 2, 2, 2 },
        { "remove", 5, 0, 2, 3 },
        { "remove", -3, 0, 2, 4 },
        { "remove", 1e300, 0, 2, 5 },
        { "invalidate", 0, 0, 2, 5 },
        { "add", 0, 1, 3, 5 },
        { "invalidate", 0, 1, 3, 6 },
    };
    ZPRObservedEmitter emitter;
    int index = 0;
    for (const Step& step : steps) {
        // The index identifies the failing step in the test output.
        SCOPED_TRACE(index++);
        if (std::string_view(step.action) == "add")
            emitter.addListener("event");
        else if (std::string_view(step.action) == "remove")
            emitter.removeListeners(step.count);
        else
            emitter.invalidate();
        EXPECT_EQ(emitter.listenerCount(), step.listeners);
        EXPECT_EQ(emitter.starts, step.starts);
        EXPECT_EQ(emitter.stops, step.stops);
    }
}

TEST(ZPREventEmitter, SendsThroughTheDeviceEventHubOnlyWithListeners)
{
    ZPRCapturedLog log;
    auto host = std::make_shared<ZPRRecordingModuleHost>();
    auto services = ZPRBridgeModuleDecorator::forBridge(host);

    ZPRObservedEmitter emitter;
    // Before attachInteropAPIsToModule the emitter has no callable, so the event is only logged.
    emitter.sendEventWithName("early");
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "Sending `early` with no listeners registered."));
    services.attachInteropAPIsToModule(emitter);
    EXPECT_TRUE(emitter.canSendEvents_DEPRECATED());
    // The emitter is attached but has no listener, so this event is dropped and not recorded.
    emitter.sendEventWithName("nobody", dynamic(1));
    emitter.addListener(std::nullopt);
    emitter.sendEventWithName("withBody", dynamic::object("a", 1));
    emitter.sendEventWithName("withoutBody");

    // A disabled emitter sends without listeners and never notifies the subclass.
    ZPRObservedEmitter disabled(ZPREventEmitter::DisabledObservation {});
    services.attachInteropAPIsToModule(disabled);
    disabled.sendEventWithName("always");
    disabled.addListener("x");
    disabled.removeListeners(1);
    disabled.invalidate();
    EXPECT_EQ(disabled.starts + disabled.stops, 0);

    auto calls = host->scriptCalls();
    // Three calls: withBody, withoutBody and always; early and nobody were dropped.
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.module, "ZPRDeviceEventEmitter");
        EXPECT_EQ(call.method, "emit");
    }
    // Without a body, the argument array holds only the event name.
    EXPECT_EQ(toJson(calls[0].arguments), R"(["withBody",{"a":1}])");
    EXPECT_EQ(toJson(calls[1].arguments), R"(["withoutBody"])");
    EXPECT_EQ(toJson(calls[2].arguments), R"(["always"])");

    // After the bridge is gone, calls are dropped silently.
    host.reset();
    // Nothing is asserted; the send only has to return normally with the host released.
    emitter.sendEventWithName("late");
}

} // namespace
} // namespace zephra
