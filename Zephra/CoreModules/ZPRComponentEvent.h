#pragma once

// The event made for a view's event handler prop and for text events: delivered to
// "ZPREventEmitter" "receiveEvent" with [view tag, name, body], where the name is in its "top"
// form and the body carries "target" = the view tag. It never coalesces.
//
// Threading: immutable; any thread.

#include "Zephra/CoreModules/ZPREvent.h"

#include <optional>

namespace zephra {

// "onChange" and "topChange" stay what the script expects ("topChange"); any other name gets
// "top" in front of its first letter, upper-cased ("change" -> "topChange").
std::string ZPRNormalizeInputEventName(std::string_view name);

class ZPRComponentEvent final : public ZPREvent {
public:
    // The body (an object, or none) is copied; the caller's value is never changed.
    ZPRComponentEvent(std::string_view name, int64_t viewTag, std::optional<dynamic> body = std::nullopt);

    int64_t viewTag() const override { return m_viewTag; }
    const std::string& eventName() const override { return m_eventName; }
    bool canCoalesce() const override { return false; }
    dynamic arguments() const override { return m_arguments; }
    std::string_view moduleDotMethod() const override { return "ZPREventEmitter.receiveEvent"; }

private:
    dynamic m_arguments;
    std::string m_eventName;
    int64_t m_viewTag;
};

} // namespace zephra
