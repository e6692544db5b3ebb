#pragma once

// What a view reports to the script through the event dispatcher: the view, the event's name,
// whether a later event of the same kind may be merged into it, and the script call that delivers
// it. Events are immutable once sent; merging makes or picks an event, it never changes one.
//
// Threading: an event is made on one thread and read from any thread afterwards.

#include "dynamic/dynamic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zephra {

class ZPREvent {
public:
    virtual ~ZPREvent() = default;

    virtual int64_t viewTag() const = 0;
    virtual const std::string& eventName() const = 0;
    // Whether a later event of the same view, name and coalescing key may be merged with this one.
    virtual bool canCoalesce() const = 0;
    // The argument list of the script call.
    virtual dynamic arguments() const = 0;
    // The script module and function, as "Module.function".
    virtual std::string_view moduleDotMethod() const = 0;

    // For events that can coalesce: events with different keys are never merged.
    virtual uint16_t coalescingKey() const { return 0; }
    // Called on the queued event with a newer one of the same kind; returns the event that replaces
    // both (never null). By default the newer one.
    virtual std::shared_ptr<ZPREvent> coalesceWithEvent(const std::shared_ptr<ZPREvent>& newer) { return newer; }
};

// Told of every event before it is queued, on the sending thread.
class ZPREventDispatcherObserver {
public:
    virtual ~ZPREventDispatcherObserver() = default;
    virtual void eventDispatcherWillDispatchEvent(const std::shared_ptr<ZPREvent>& event) = 0;
};

} // namespace zephra
