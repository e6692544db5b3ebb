/*
 * Maps handler-prop names to their "top" form and builds the event's [tag, name, body] argument
 * list once, at construction.
 */
#include "Zephra/CoreModules/ZPRComponentEvent.h"

#include <cctype>

namespace zephra {

std::string ZPRNormalizeInputEventName(std::string_view name)
{
    if (name.starts_with("on"))
        return "top" + std::string(name.substr(2));
    if (name.starts_with("top"))
        return std::string(name);
    std::string normalized = "top" + std::string(name);
    // Guards the empty name: "" yields "top", left as is.
    if (normalized.size() > 3)
        normalized[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(normalized[3])));
    return normalized;
}

ZPRComponentEvent::ZPRComponentEvent(std::string_view name, int64_t viewTag, std::optional<dynamic> body)
    : m_eventName(ZPRNormalizeInputEventName(name))
    , m_viewTag(viewTag)
{
    // A body that is not an object is replaced by an empty one; any "target" already in it is
    // overwritten.
    dynamic eventBody = body && body->isObject() ? *body : dynamic::object();
    eventBody["target"] = viewTag;
    m_arguments = dynamic::array(viewTag, m_eventName, std::move(eventBody));
}

} // namespace zephra
