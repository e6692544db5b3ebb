/*
 * Implements the event dispatcher. Events sent from any thread are shown to the observers, then
 * queued; a mergeable one replaces the queued event with the same view, name and coalescing key in
 * place, found through an index of queue positions. A flag lets only the first event after a flush
 * schedule the next flush, through the bridge or else through the function given to
 * setDispatchToJSThread. The flush swaps the queue out under the lock and calls each event's named
 * script function with no lock held. Text events and the direct routes build their arguments here.
 */
#include "Zephra/CoreModules/ZPREventDispatcher.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRCallableJSModules.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"

#include <algorithm>

namespace zephra {

namespace {

std::string_view textEventName(ZPRTextEventType type)
{
    switch (type) {
    case ZPRTextEventType::Focus:
        return "focus";
    case ZPRTextEventType::Blur:
        return "blur";
    case ZPRTextEventType::Change:
        return "change";
    case ZPRTextEventType::Submit:
        return "submitEditing";
    case ZPRTextEventType::End:
        return "endEditing";
    case ZPRTextEventType::KeyPress:
        return "keyPress";
    }
    // Reached for an integer outside the six enumerators; the empty name makes
    // sendTextEventWithType drop the event.
    return {};
}

// The key as the script expects it: the keys that have no printable form are named.
std::string normalizedKey(std::string key)
{
    if (key.empty())
        return "Backspace";
    // Only the first character is checked, so "\tx" also becomes "Tab".
    if (key.front() == '\t')
        return "Tab";
    if (key.front() == '\n')
        return "Enter";
    return key;
}

} // namespace

size_t ZPREventDispatcher::CoalescingKeyHash::operator()(const CoalescingKeyView& key) const
{
    size_t hash = std::hash<std::string_view>()(key.eventName);
    // Both key types hash through the view, so an owned key and a borrowed key with equal fields
    // land in the same bucket.
    hash ^= std::hash<int64_t>()(key.viewTag) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    hash ^= std::hash<uint16_t>()(key.coalescingKey) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

bool ZPREventDispatcher::CoalescingKeyEqual::operator()(const CoalescingKeyView& a, const CoalescingKeyView& b) const
{
    return a.viewTag == b.viewTag && a.coalescingKey == b.coalescingKey && a.eventName == b.eventName;
}

std::shared_ptr<DispatchQueue> ZPREventDispatcher::methodQueue() const
{
    // The marker queue makes the bridge run this module's methods inline on the script thread.
    return ZPRScriptThreadQueue();
}

void ZPREventDispatcher::initialize()
{
    // Drops anything queued earlier and clears the flag, so the next event schedules a flush
    // again.
    std::lock_guard lock(m_eventQueueLock);
    m_eventQueue.clear();
    m_coalescingIndex.clear();
    m_eventsDispatchScheduled = false;
}

void ZPREventDispatcher::sendViewEventWithName(const std::string& name, std::optional<int64_t> zephraTag)
{
    if (auto callable = callableJSModules())
        callable->invokeModule("ZPRViewEventEmitter", "emit", dynamic::array(name, zephraTag ? dynamic(*zephraTag) : dynamic(nullptr)));
}

void ZPREventDispatcher::sendAppEventWithName(const std::string& name, std::optional<dynamic> body)
{
    if (auto callable = callableJSModules())
        callable->invokeModule("ZPRNativeAppEventEmitter", "emit", body ? dynamic::array(name, std::move(*body)) : dynamic::array(name));
}

void ZPREventDispatcher::sendDeviceEventWithName(const std::string& name, std::optional<dynamic> body)
{
    if (auto callable = callableJSModules())
        callable->invokeModule("ZPRDeviceEventEmitter", "emit", body ? dynamic::array(name, std::move(*body)) : dynamic::array(name));
}

void ZPREventDispatcher::sendTextEventWithType(ZPRTextEventType type, int64_t zephraTag, std::optional<std::string> text,
    std::optional<std::string> key, int64_t eventCount)
{
    std::string_view name = textEventName(type);
    if (name.empty()) {
        ZPRLogError("EventDispatcher: text event type %lld is not one of the six known types; the event is dropped",
            static_cast<long long>(type));
        return;
    }
    // Example: KeyPress with an empty key gives event "topKeyPress" with body {eventCount, key:
    // "Backspace"}, plus "target" set by the event.
    dynamic body = dynamic::object("eventCount", eventCount);
    if (text)
        body["text"] = std::move(*text);
    if (key)
        body["key"] = normalizedKey(std::move(*key));
    sendEvent(std::make_shared<ZPRComponentEvent>(name, zephraTag, std::move(body)));
}

void ZPREventDispatcher::notifyObserversOfEvent(const std::shared_ptr<ZPREvent>& event)
{
    // A snapshot, so that an observer may add or remove observers while it is told.
    std::vector<std::shared_ptr<ZPREventDispatcherObserver>> observers;
    {
        std::lock_guard lock(m_observersLock);
        for (const auto& weakObserver : m_observers) {
            if (auto observer = weakObserver.lock())
                observers.push_back(std::move(observer));
        }
    }
    for (const auto& observer : observers)
        observer->eventDispatcherWillDispatchEvent(event);
}

void ZPREventDispatcher::sendEvent(const std::shared_ptr<ZPREvent>& event)
{
    // Any thread.
    if (!event)
        return;
    // Observers see every event before the lock is taken, including ones that will be merged away.
    notifyObserversOfEvent(event);
    bool scheduleFlushNow = false;
    {
        std::lock_guard lock(m_eventQueueLock);
        if (event->canCoalesce()) {
            // The look-up borrows the name; only a first insertion copies it into an owned key.
            auto found = m_coalescingIndex.find(CoalescingKeyView { event->viewTag(), event->eventName(), event->coalescingKey() });
            if (found == m_coalescingIndex.end()) {
                // The index records the position the event is about to take.
                m_coalescingIndex.emplace(CoalescingKey { event->viewTag(), event->eventName(), event->coalescingKey() }, m_eventQueue.size());
                m_eventQueue.push_back(event);
            } else {
                // Example: scroll A sits at position 0 and other events follow it; a newer scroll
                // B with the same key replaces slot 0, so B is delivered where A was queued.
                std::shared_ptr<ZPREvent>& queued = m_eventQueue[found->second];
                std::shared_ptr<ZPREvent> merged = queued->coalesceWithEvent(event);
                // coalesceWithEvent runs under the queue lock; a null result falls back to the
                // newer event.
                queued = merged ? std::move(merged) : event;
            }
        } else {
            // Events that cannot coalesce are appended and never indexed, so two of them never
            // replace each other.
            m_eventQueue.push_back(event);
        }
        // Testing and setting the flag under the same lock lets only one of several concurrent
        // senders schedule the flush, which is called after the lock is released.
        if (!m_eventsDispatchScheduled) {
            m_eventsDispatchScheduled = true;
            scheduleFlushNow = true;
        }
    }
    if (scheduleFlushNow)
        scheduleFlush();
}

void ZPREventDispatcher::scheduleFlush()
{
    // A pending flush does nothing once the dispatcher is gone.
    std::weak_ptr<ZPREventDispatcher> weakThis = weak_from_this();
    auto flush = [weakThis] {
        if (auto self = weakThis.lock())
            self->flushEventsQueue();
    };
    if (auto host = bridge()) {
        // With a bridge present, the function set by setDispatchToJSThread is not used.
        host->dispatchBlock(std::move(flush), ZPRScriptThreadQueue());
        return;
    }
    DispatchToJSThread dispatchToJSThread;
    {
        std::lock_guard lock(m_eventQueueLock);
        // Copied under the lock and called outside it, so a dispatch function that runs the flush
        // inline can take the queue lock.
        dispatchToJSThread = m_dispatchToJSThread;
    }
    // With neither, the flag stays set: later events are queued and merged but not delivered.
    if (dispatchToJSThread)
        dispatchToJSThread(std::move(flush));
}

void ZPREventDispatcher::flushEventsQueue()
{
    // On the JavaScript thread.
    std::vector<std::shared_ptr<ZPREvent>> events;
    {
        std::lock_guard lock(m_eventQueueLock);
        // Swapping lets events sent during delivery start a new queue; with the flag cleared they
        // schedule a new flush.
        events.swap(m_eventQueue);
        // The index holds positions in the old queue, so it must be cleared with it.
        m_coalescingIndex.clear();
        m_eventsDispatchScheduled = false;
    }
    for (const auto& event : events)
        dispatchEvent(*event);
}

void ZPREventDispatcher::dispatchEvent(const ZPREvent& event)
{
    std::string_view moduleDotMethod = event.moduleDotMethod();
    // "ZPREventEmitter.receiveEvent" splits into module "ZPREventEmitter" and method
    // "receiveEvent"; for "A.b.c" the method is cut to "b".
    size_t const dot = moduleDotMethod.find('.');
    if (dot == std::string_view::npos) {
        ZPRLogError("EventDispatcher: event \"%s\" names no script function (\"%.*s\"); it is dropped", event.eventName().c_str(),
            static_cast<int>(moduleDotMethod.size()), moduleDotMethod.data());
        return;
    }
    std::string_view method = moduleDotMethod.substr(dot + 1);
    method = method.substr(0, method.find('.'));
    if (auto callable = callableJSModules())
        callable->invokeModule(std::string(moduleDotMethod.substr(0, dot)), std::string(method), event.arguments());
}

void ZPREventDispatcher::addDispatchObserver(const std::shared_ptr<ZPREventDispatcherObserver>& observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_observersLock);
    // Expired observers are purged on each add, keeping the list short.
    std::erase_if(m_observers, [](const auto& weakObserver) { return weakObserver.expired(); });
    // Identity comparison: adding the same observer twice keeps one entry.
    bool const known = std::any_of(m_observers.begin(), m_observers.end(),
        [&](const auto& weakObserver) { return weakObserver.lock() == observer; });
    if (!known)
        m_observers.push_back(observer);
}

void ZPREventDispatcher::removeDispatchObserver(const std::shared_ptr<ZPREventDispatcherObserver>& observer)
{
    std::lock_guard lock(m_observersLock);
    // Also drops expired entries; removing an unknown observer changes nothing else.
    std::erase_if(m_observers, [&](const auto& weakObserver) {
        auto held = weakObserver.lock();
        return !held || held == observer;
    });
}

void ZPREventDispatcher::setDispatchToJSThread(DispatchToJSThread dispatchToJSThread)
{
    std::lock_guard lock(m_eventQueueLock);
    // Guarded by the queue lock because scheduleFlush reads it under that lock.
    m_dispatchToJSThread = std::move(dispatchToJSThread);
}

size_t ZPREventDispatcher::queuedEventCountForTesting() const
{
    std::lock_guard lock(m_eventQueueLock);
    // A merged event occupies one slot, so merges do not raise this count.
    return m_eventQueue.size();
}

} // namespace zephra
