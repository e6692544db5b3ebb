#pragma once

// The "EventDispatcher" module: the one road by which view events reach the script. Each event is
// first shown to the observers (native animation drives animations from events), then queued;
// an event that can coalesce is merged with the queued event of the same view, name and coalescing
// key, keeping the earlier one's place. The first event after a flush schedules one flush on the
// JavaScript thread, which calls, for every queued event in queue order, the script function that
// the event names. Three older direct routes send view, application and device events to fixed
// script modules with no queue, no merging and no observers.
//
// The queue keys merged events by the whole (view tag, name, coalescing key) triple, never by a
// hash of it, and events that cannot coalesce are never looked up at all: no two different events
// can share a slot, whatever their tags, names or number.
//
// Threading: sending, the direct routes and observer changes from any thread; the flush on the
// JavaScript thread. The queue lock is held only to change the queue (merging included); the
// observer lock only to copy or change the observer list, so observers are called with no lock
// held and may add or remove observers. Owner: its module record.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/CoreModules/ZPRComponentEvent.h"
#include "Zephra/CoreModules/ZPREvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zephra {

// The text events a text input sends, by the integer the sender passes.
enum class ZPRTextEventType : int64_t { Focus = 0,
    Blur = 1,
    Change = 2,
    Submit = 3,
    End = 4,
    KeyPress = 5 };

class ZPREventDispatcher final : public ZPRBridgeModule, public ZPRInitializing, public std::enable_shared_from_this<ZPREventDispatcher> {
public:
    static std::string_view moduleName() { return ""; }
    // Schedules a block on the JavaScript thread when there is no bridge.
    using DispatchToJSThread = std::function<void(std::function<void()>)>;

    std::shared_ptr<DispatchQueue> methodQueue() const override;
    void initialize() override;

    // Any thread.
    // Direct routes: "ZPRViewEventEmitter" "emit" [name, tag or null]; "ZPRNativeAppEventEmitter"
    // and "ZPRDeviceEventEmitter" "emit" [name, body] or [name] without a body.
    void sendViewEventWithName(const std::string& name, std::optional<int64_t> zephraTag);
    void sendAppEventWithName(const std::string& name, std::optional<dynamic> body);
    void sendDeviceEventWithName(const std::string& name, std::optional<dynamic> body);
    // A component event named after the type, with body {eventCount, text?, key?}; an empty key is
    // "Backspace", one starting with a tab "Tab", one starting with a line feed "Enter".
    void sendTextEventWithType(ZPRTextEventType type, int64_t zephraTag, std::optional<std::string> text, std::optional<std::string> key,
        int64_t eventCount);
    void notifyObserversOfEvent(const std::shared_ptr<ZPREvent>& event);
    void sendEvent(const std::shared_ptr<ZPREvent>& event);
    // Observers are held weakly, once each.
    void addDispatchObserver(const std::shared_ptr<ZPREventDispatcherObserver>& observer);
    void removeDispatchObserver(const std::shared_ptr<ZPREventDispatcherObserver>& observer);

    void setDispatchToJSThread(DispatchToJSThread dispatchToJSThread);

    // Called on the JavaScript thread.
    // Empties the queue and delivers its events in order.
    void flushEventsQueue();
    void dispatchEvent(const ZPREvent& event);

    size_t queuedEventCountForTesting() const;

private:
    struct CoalescingKey {
        int64_t viewTag;
        std::string eventName;
        uint16_t coalescingKey;
    };
    // The same key borrowing the name, for look-ups that copy nothing.
    struct CoalescingKeyView {
        int64_t viewTag;
        std::string_view eventName;
        uint16_t coalescingKey;
    };
    struct CoalescingKeyHash {
        using is_transparent = void;
        size_t operator()(const CoalescingKeyView& key) const;
        size_t operator()(const CoalescingKey& key) const { return (*this)(view(key)); }
    };
    struct CoalescingKeyEqual {
        using is_transparent = void;
        bool operator()(const CoalescingKeyView& a, const CoalescingKeyView& b) const;
        bool operator()(const CoalescingKey& a, const CoalescingKey& b) const { return (*this)(view(a), view(b)); }
        bool operator()(const CoalescingKey& a, const CoalescingKeyView& b) const { return (*this)(view(a), b); }
        bool operator()(const CoalescingKeyView& a, const CoalescingKey& b) const { return (*this)(a, view(b)); }
    };
    static CoalescingKeyView view(const CoalescingKey& key) { return { key.viewTag, key.eventName, key.coalescingKey }; }

    void scheduleFlush();

    mutable std::mutex m_eventQueueLock;
    std::vector<std::shared_ptr<ZPREvent>> m_eventQueue; // Guarded by m_eventQueueLock; dispatch order.
    // Where each mergeable kind sits in m_eventQueue. Guarded by m_eventQueueLock.
    std::unordered_map<CoalescingKey, size_t, CoalescingKeyHash, CoalescingKeyEqual> m_coalescingIndex;
    bool m_eventsDispatchScheduled = false; // Guarded by m_eventQueueLock.
    DispatchToJSThread m_dispatchToJSThread; // Guarded by m_eventQueueLock.

    mutable std::mutex m_observersLock;
    std::vector<std::weak_ptr<ZPREventDispatcherObserver>> m_observers; // Guarded by m_observersLock.
};

} // namespace zephra
