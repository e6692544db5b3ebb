/*
 * Tests for the event dispatcher. Events sent from a thread other than the test's own are queued
 * until the recording host runs its script-thread blocks, while events sent on the test's thread
 * reach the script before the send returns. Queued events that share a view tag, event name and
 * coalescing key merge into the place of the first. The tests also cover observer notification,
 * how text and component event bodies are built, the direct emitter routes, delivery without a
 * bridge, and senders on several threads.
 */
#include "Zephra/CoreModules/ZPREventDispatcher.h"

#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <unordered_map>

namespace zephra {
namespace {

// An event whose script call carries its label; merging joins the labels with "+", so a test can
// tell which events were merged and in which order.
class ZPRLabelledEvent final : public ZPREvent {
public:
    // The key defaults to 0, so events built without one share a coalescing key.
    ZPRLabelledEvent(std::string label, int64_t tag, std::string name, bool canCoalesce, uint16_t key = 0)
        : m_label(std::move(label))
        , m_name(std::move(name))
        , m_tag(tag)
        , m_key(key)
        , m_canCoalesce(canCoalesce)
    {
    }
    int64_t viewTag() const override { return m_tag; }
    const std::string& eventName() const override { return m_name; }
    bool canCoalesce() const override { return m_canCoalesce; }
    // A one-element array holding the label; deliveredLabels() and the observer read element 0.
    dynamic arguments() const override { return dynamic::array(m_label); }
    std::string_view moduleDotMethod() const override { return "ZPREventEmitter.receiveTouches"; }
    uint16_t coalescingKey() const override { return m_key; }
    // The cast presumes the newer event is also a ZPRLabelledEvent. The result keeps this event's
    // tag, name and key and is always mergeable, so a third event can join it: "a1" then "a2"
    // gives "a1+a2", then "a3" gives "a1+a2+a3".
    std::shared_ptr<ZPREvent> coalesceWithEvent(const std::shared_ptr<ZPREvent>& newer) override
    {
        auto const& other = static_cast<const ZPRLabelledEvent&>(*newer);
        return std::make_shared<ZPRLabelledEvent>(m_label + "+" + other.m_label, m_tag, m_name, true, m_key);
    }

private:
    std::string m_label;
    std::string m_name;
    int64_t m_tag;
    uint16_t m_key;
    bool m_canCoalesce;
};

// Builds an object from several pairs, since dynamic::object(key, value) takes one pair. A
// repeated key keeps its last value.
dynamic objectOf(std::initializer_list<std::pair<const char*, dynamic>> entries)
{
    dynamic object = dynamic::object();
    for (const auto& [key, value] : entries)
        object[key] = value;
    return object;
}

std::shared_ptr<ZPREvent> mergeable(std::string label, int64_t tag, std::string name = "topMove", uint16_t key = 0)
{
    return std::make_shared<ZPRLabelledEvent>(std::move(label), tag, std::move(name), true, key);
}

std::shared_ptr<ZPREvent> unique(std::string label, int64_t tag, std::string name = "topMove")
{
    return std::make_shared<ZPRLabelledEvent>(std::move(label), tag, std::move(name), false);
}

struct DispatcherFixture {
    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    std::shared_ptr<ZPREventDispatcher> dispatcher = std::make_shared<ZPREventDispatcher>();
    std::shared_ptr<ZPRModuleData> record
        = std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPREventDispatcher>(), dispatcher, host, ZPRBridgeModuleDecorator::forBridge(host));

    DispatcherFixture() { record->instance(); }

    // Sends the events from another thread, as views do, so that they wait for a flush.
    void sendFromAnotherThread(const std::vector<std::shared_ptr<ZPREvent>>& events)
    {
        // The lambda captures by reference, and join() keeps the events alive until every send has
        // returned. It also ensures the host sees the whole batch before the test checks it.
        std::thread([&] {
            for (const auto& event : events)
                dispatcher->sendEvent(event);
        }).join();
    }
    // The labels of the delivered labelled events, in delivery order.
    std::vector<std::string> deliveredLabels()
    {
        std::vector<std::string> labels;
        // takeScriptCalls() hands over the calls made so far, so a second call here returns only
        // newer ones. Every labelled event names ZPREventEmitter.receiveTouches, so any other
        // module or method is a failure.
        for (const auto& call : host->takeScriptCalls()) {
            EXPECT_EQ(call.module, "ZPREventEmitter");
            EXPECT_EQ(call.method, "receiveTouches");
            labels.push_back(call.arguments[0].getString());
        }
        return labels;
    }
};

// Two event names whose string hashes agree in their low 16 bits.
std::pair<std::string, std::string> namesWithClashingShortHashes()
{
    std::unordered_map<uint16_t, std::string> seen;
    // There are only 65536 possible 16-bit values, so by the pigeonhole principle a clash appears
    // within 65537 distinct names and the loop ends. The earlier name comes first in the result.
    for (int i = 0;; ++i) {
        std::string name = "topEvent" + std::to_string(i);
        auto [found, inserted] = seen.try_emplace(static_cast<uint16_t>(std::hash<std::string>()(name)), name);
        if (!inserted)
            return { found->second, name };
    }
}

TEST(ZPREventDispatcher, MergesOnlyEventsOfTheSameViewNameAndKeyAtTheFirstOnesPlace)
{
    auto [nameA, nameB] = namesWithClashingShortHashes();
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<ZPREvent>> events;
        std::vector<std::string> delivered;
    };
    // In "merged event keeps the first place", A' merges into A, ahead of B. In the negative-tag
    // case, -1 and 4294967295 agree in their low 32 bits yet stay apart, so tags compare in full.
    // In the last case, equal low hash bits must not make different names merge.
    const Case cases[] = {
        { "same kind merges", { mergeable("a1", 5), mergeable("a2", 5), mergeable("a3", 5) }, { "a1+a2+a3" } },
        { "different keys stay apart", { mergeable("k1", 5, "topMove", 1), mergeable("k2", 5, "topMove", 2) }, { "k1", "k2" } },
        { "merged event keeps the first place", { mergeable("A", 5), unique("B", 5), mergeable("A'", 5) }, { "A+A'", "B" } },
        { "unmergeable events never merge", { unique("u1", 5), unique("u2", 5) }, { "u1", "u2" } },
        { "other views stay apart", { mergeable("v1", 5), mergeable("v2", 6), mergeable("v1'", 5) }, { "v1+v1'", "v2" } },
        { "negative tag and its 32-bit twin", { mergeable("n", -1), mergeable("p", 4294967295LL), mergeable("n'", -1) }, { "n+n'", "p" } },
        { "names with clashing short hashes", { mergeable("x", 5, nameA), mergeable("y", 5, nameB) }, { "x", "y" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps queued events and recorded calls from leaking between
        // cases.
        DispatcherFixture f;
        f.sendFromAnotherThread(c.events);
        EXPECT_TRUE(f.host->scriptCalls().empty()) << "nothing reaches the script before the flush";
        // runScriptThreadBlocks() returns how many blocks it ran. 1 means every send in the batch
        // shared one scheduled flush.
        EXPECT_EQ(f.host->runScriptThreadBlocks(), 1u) << "one flush for the whole window";
        EXPECT_EQ(f.deliveredLabels(), c.delivered);
    }
}

TEST(ZPREventDispatcher, MoreThan65536EventsInOneWindowAreAllDeliveredInOrder)
{
    DispatcherFixture f;
    // 70,000 queued events are more than a 16-bit count can index.
    constexpr int kCount = 70'000;
    std::vector<std::shared_ptr<ZPREvent>> events { mergeable("first", 5) };
    for (int i = 0; i < kCount; ++i)
        events.push_back(unique(std::to_string(i), 5));
    events.push_back(mergeable("last", 5));
    f.sendFromAnotherThread(events);
    f.host->runScriptThreadBlocks();
    auto delivered = f.deliveredLabels();
    // 70,001 = the 70,000 unique events plus the one event made from "first" and "last".
    ASSERT_EQ(delivered.size(), size_t(kCount + 1));
    // "last" merges back across all 70,000 unique events into the place "first" held.
    EXPECT_EQ(delivered[0], "first+last");
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(delivered[i + 1], std::to_string(i));
}

TEST(ZPREventDispatcher, OnTheScriptThreadAnEventIsHandedOverBeforeSendReturns)
{
    DispatcherFixture f;
    // Sent on the test's own thread, so no block is scheduled and the call is already recorded.
    f.dispatcher->sendEvent(unique("now", 1));
    EXPECT_EQ(f.deliveredLabels(), std::vector<std::string> { "now" });
    EXPECT_EQ(f.host->pendingScriptThreadBlocks(), 0u);

    // Events sent while the flush is dispatching go to the next window.
    f.sendFromAnotherThread({ unique("later", 1) });
    f.sendFromAnotherThread({ unique("later too", 1) });
    // Two sends from separate threads leave one pending block, because the second finds a flush
    // already scheduled and joins its window.
    EXPECT_EQ(f.host->pendingScriptThreadBlocks(), 1u);
    f.host->runScriptThreadBlocks();
    EXPECT_EQ(f.deliveredLabels(), (std::vector<std::string> { "later", "later too" }));
}

// Records the label of each event it is told about. onEvent lets a test act from inside the
// notification.
class ZPRRecordingObserver : public ZPREventDispatcherObserver {
public:
    std::vector<std::string> seen;
    std::function<void()> onEvent;
    void eventDispatcherWillDispatchEvent(const std::shared_ptr<ZPREvent>& event) override
    {
        seen.push_back(event->arguments()[0].getString());
        if (onEvent)
            onEvent();
    }
};

TEST(ZPREventDispatcher, ObserversSeeEveryEventOnceEvenWhenTheyChangeTheObserverList)
{
    DispatcherFixture f;
    auto first = std::make_shared<ZPRRecordingObserver>();
    auto second = std::make_shared<ZPRRecordingObserver>();
    auto gone = std::make_shared<ZPRRecordingObserver>();
    f.dispatcher->addDispatchObserver(first);
    // Added twice, yet it is told about "A" only once.
    f.dispatcher->addDispatchObserver(first);
    f.dispatcher->addDispatchObserver(gone);
    // Released after being added; sending must still work with it gone.
    gone.reset();
    // The first observer removes itself and adds the second while being told.
    first->onEvent = [&] {
        f.dispatcher->removeDispatchObserver(first);
        f.dispatcher->addDispatchObserver(second);
    };
    // Observers are told as each event is sent, before the flush below runs. Because of this,
    // "second", added while "A" was being reported, sees only "A'".
    f.sendFromAnotherThread({ mergeable("A", 5), mergeable("A'", 5) });
    EXPECT_EQ(first->seen, std::vector<std::string> { "A" });
    EXPECT_EQ(second->seen, std::vector<std::string> { "A'" });
    f.host->runScriptThreadBlocks();
    // Observers saw "A" and "A'" separately, while the script gets one merged event.
    EXPECT_EQ(f.deliveredLabels(), std::vector<std::string> { "A+A'" }) << "observers see events that are merged away";
}

TEST(ZPREventDispatcher, TextEventsCarryCountTextAndNamedKeys)
{
    struct Case {
        const char* name;
        ZPRTextEventType type;
        std::optional<std::string> text, key;
        const char* eventName;
        dynamic body;
    };
    const Case cases[] = {
        { "no text, no key", ZPRTextEventType::Focus, {}, {}, "topFocus", dynamic::object("eventCount", 3) },
        { "text", ZPRTextEventType::Change, "hi", {}, "topChange", objectOf({ { "eventCount", 3 }, { "text", "hi" } }) },
        { "empty key", ZPRTextEventType::KeyPress, {}, "", "topKeyPress", objectOf({ { "eventCount", 3 }, { "key", "Backspace" } }) },
        { "tab", ZPRTextEventType::KeyPress, {}, "\tx", "topKeyPress", objectOf({ { "eventCount", 3 }, { "key", "Tab" } }) },
        { "line feed", ZPRTextEventType::Submit, {}, "\nabc", "topSubmitEditing", objectOf({ { "eventCount", 3 }, { "key", "Enter" } }) },
        { "other key", ZPRTextEventType::End, "t", "a\n", "topEndEditing", objectOf({ { "eventCount", 3 }, { "text", "t" }, { "key", "a\n" } }) },
        { "blur", ZPRTextEventType::Blur, {}, {}, "topBlur", dynamic::object("eventCount", 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DispatcherFixture f;
        // 42 is the view tag and 3 the event count. Sent on the test's thread, so the call is
        // recorded without a flush.
        f.dispatcher->sendTextEventWithType(c.type, 42, c.text, c.key, 3);
        auto calls = f.host->takeScriptCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].module, "ZPREventEmitter");
        EXPECT_EQ(calls[0].method, "receiveEvent");
        dynamic body = c.body;
        // The dispatcher adds the view tag to the body as "target".
        body["target"] = 42;
        EXPECT_EQ(calls[0].arguments, dynamic::array(42, c.eventName, body));
    }

    DispatcherFixture f;
    ZPRCapturedLog log;
    // A type value no case uses: nothing reaches the script and an error naming the value is
    // logged.
    f.dispatcher->sendTextEventWithType(static_cast<ZPRTextEventType>(9), 42, {}, {}, 0);
    EXPECT_TRUE(f.host->scriptCalls().empty());
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "text event type 9"));
}

TEST(ZPREventDispatcher, ComponentEventsNormaliseTheirNameAndCopyTheBody)
{
    // An "on" prefix becomes "top", a "top" prefix stays, and any other name gets "top" plus its
    // first letter in upper case. An empty name becomes just "top".
    const std::pair<const char*, const char*> names[] = {
        { "onChange", "topChange" },
        { "topChange", "topChange" },
        { "change", "topChange" },
        { "layout", "topLayout" },
        { "", "top" },
    };
    for (auto [given, expected] : names) {
        SCOPED_TRACE(given);
        EXPECT_EQ(ZPRComponentEvent(given, 1).eventName(), expected);
    }
    dynamic body = dynamic::object("value", 1);
    ZPRComponentEvent event("onPress", 7, body);
    EXPECT_EQ(body, dynamic::object("value", 1)) << "the caller's body is not changed";
    EXPECT_EQ(event.arguments(), dynamic::array(7, "topPress", objectOf({ { "value", 1 }, { "target", 7 } })));
    // Without a body, the third argument holds only the target.
    EXPECT_EQ(ZPRComponentEvent("onPress", 7).arguments()[2], dynamic::object("target", 7));
    EXPECT_FALSE(event.canCoalesce());
}

TEST(ZPREventDispatcher, DirectRoutesCallTheirEmittersAtOnce)
{
    DispatcherFixture f;
    f.dispatcher->sendViewEventWithName("tick", std::nullopt);
    f.dispatcher->sendViewEventWithName("tock", 4);
    f.dispatcher->sendAppEventWithName("app", std::nullopt);
    f.dispatcher->sendDeviceEventWithName("device", dynamic::object("x", 1));
    auto calls = f.host->takeScriptCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].module, "ZPRViewEventEmitter");
    EXPECT_EQ(calls[0].arguments, dynamic::array("tick", nullptr));
    EXPECT_EQ(calls[1].arguments, dynamic::array("tock", 4));
    EXPECT_EQ(calls[2].module, "ZPRNativeAppEventEmitter");
    EXPECT_EQ(calls[2].arguments, dynamic::array("app"));
    EXPECT_EQ(calls[3].module, "ZPRDeviceEventEmitter");
    EXPECT_EQ(calls[3].method, "emit");
    EXPECT_EQ(calls[3].arguments, dynamic::array("device", dynamic::object("x", 1)));
}

TEST(ZPREventDispatcher, WithoutABridgeEventsWaitForTheBridgelessRoute)
{
    auto dispatcher = std::make_shared<ZPREventDispatcher>();
    dispatcher->initialize();
    // With no bridge and no route set, "b" merges into "a" and the event stays queued.
    dispatcher->sendEvent(mergeable("a", 1));
    dispatcher->sendEvent(mergeable("b", 1));
    EXPECT_EQ(dispatcher->queuedEventCountForTesting(), 1u) << "queued and merged, never delivered";

    std::vector<std::function<void()>> scheduled;
    auto other = std::make_shared<ZPREventDispatcher>();
    other->initialize();
    // The scheduled block is stored, not run, so the test decides when the flush happens.
    other->setDispatchToJSThread([&](std::function<void()> block) { scheduled.push_back(std::move(block)); });
    other->sendEvent(unique("c", 1));
    other->sendEvent(unique("d", 1));
    // Two sends, one scheduled block: "d" joins the window "c" opened.
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled[0]();
    EXPECT_EQ(other->queuedEventCountForTesting(), 0u);
}

TEST(ZPREventDispatcher, SendersOnManyThreadsLoseNothingAndKeepTheirOrder)
{
    DispatcherFixture f;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // kThreads + 1 counts the main thread, so all senders start at once, while the main thread is
    // ready to drain.
    std::latch ready(kThreads + 1);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            ready.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i) {
                f.dispatcher->sendEvent(unique(std::to_string(t) + ":" + std::to_string(i), t));
                // Each sender alternates unique events on tag t with mergeable ones on its own tag
                // 100 + t, so merging must not skip over or reorder the unique ones.
                f.dispatcher->sendEvent(mergeable("m" + std::to_string(t), 100 + t));
            }
        });
    }
    ready.arrive_and_wait();
    std::vector<std::string> delivered;
    auto drain = [&] {
        f.host->runScriptThreadBlocks();
        for (auto& label : f.deliveredLabels())
            delivered.push_back(std::move(label));
    };
    // Draining while senders still run makes flushes overlap with sends.
    for (int spin = 0; spin < 50; ++spin)
        drain();
    for (auto& sender : senders)
        sender.join();
    drain();
    std::vector<int> next(kThreads, 0);
    size_t merged = 0;
    for (const std::string& label : delivered) {
        if (label[0] == 'm') {
            ++merged;
            continue;
        }
        // Works because thread numbers stay below 10, a single digit.
        int const thread = label[0] - '0';
        ASSERT_EQ(label, std::to_string(thread) + ":" + std::to_string(next[thread]));
        ++next[thread];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kPerThread));
    // At least one merged event per sender. The exact number depends on how sends fall into flush
    // windows.
    EXPECT_GE(merged, size_t(kThreads));
}

}
}
