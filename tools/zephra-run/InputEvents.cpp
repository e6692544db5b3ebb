/*
 * Turns replay script text into InputEvent values. parseInputEvents splits the text on line
 * breaks, skips blank lines and hands every other line to parseInputEventLine, which parses it as
 * JSON without exceptions, checks "at" and "type", then reads only the fields that type needs. Any
 * other keys in the object are never looked at. The first bad line stops the whole parse, and its
 * message is prefixed with that line's number.
 */
#include "tools/zephra-run/InputEvents.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace zephra {

namespace {

using Json = nlohmann::json;

std::optional<InputEventType> typeNamed(const std::string& name)
{
    // Names are matched exactly and case-sensitively, so "Tap" is unknown; the caller then quotes
    // the raw JSON value in its message.
    static const std::pair<const char*, InputEventType> kTypes[] = {
        { "down", InputEventType::Down },
        { "move", InputEventType::Move },
        { "up", InputEventType::Up },
        { "tap", InputEventType::Tap },
        { "key", InputEventType::Key },
        { "text", InputEventType::Text },
    };
    for (const auto& [text, type] : kTypes) {
        if (name == text)
            return type;
    }
    return std::nullopt;
}

// The finite number under key, or none when it is missing or not a finite number.
std::optional<double> finiteNumber(const Json& object, const char* key)
{
    // A key that is present but holds another kind of value, such as the string "5", is treated
    // like a missing one, so callers report a single message for both.
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    double value = found->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

bool isBlank(std::string_view line)
{
    // Only spaces, tabs and carriage returns count as blank, so the \r that CRLF files leave on an
    // empty line does not reach the JSON parser.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

std::variant<InputEvent, InputEventError> parseInputEventLine(std::string_view line)
{
    // With exceptions turned off, bad input gives a discarded value instead of a throw, so no
    // input can escape this function as an exception.
    Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded())
        return InputEventError { "not JSON" };
    if (!object.is_object())
        return InputEventError { "not a JSON object" };

    InputEvent event;
    std::optional<double> at = finiteNumber(object, "at");
    // The bound is inclusive: 1e12 passes, while 1.0000001e12 and -1 are refused with the same
    // message.
    if (!at || *at < 0 || *at > kLatestInputEventTime)
        return InputEventError { "\"at\" must be a number of milliseconds from 0 to 1e12" };
    event.at = *at;

    auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        return InputEventError { "\"type\" must be one of down, move, up, tap, key, text" };
    std::optional<InputEventType> named = typeNamed(type->get<std::string>());
    if (!named)
        return InputEventError { "unknown \"type\" " + type->dump() };
    event.type = *named;

    switch (event.type) {
    case InputEventType::Down:
    case InputEventType::Move:
    case InputEventType::Up:
    case InputEventType::Tap: {
        std::optional<double> x = finiteNumber(object, "x");
        std::optional<double> y = finiteNumber(object, "y");
        if (!x || !y)
            return InputEventError { "a touch needs numbers \"x\" and \"y\"" };
        event.x = *x;
        event.y = *y;
        // "id" may be left out, and the finger then keeps InputEvent's default of 0.
        if (auto id = object.find("id"); id != object.end()) {
            // The reader keeps every whole number that is not negative as unsigned.
            if (!id->is_number_unsigned())
                return InputEventError { "\"id\" must be a whole number, not negative" };
            event.finger = id->get<uint64_t>();
        }
        break;
    }
    case InputEventType::Key: {
        auto key = object.find("key");
        // An empty key name is refused here, while text input below may be an empty string.
        if (key == object.end() || !key->is_string() || key->get<std::string>().empty())
            return InputEventError { "a key needs a \"key\" name" };
        event.key = key->get<std::string>();
        break;
    }
    case InputEventType::Text: {
        auto text = object.find("text");
        if (text == object.end() || !text->is_string())
            return InputEventError { "text input needs a \"text\" string" };
        event.text = text->get<std::string>();
        break;
    }
    }
    return event;
}

std::variant<std::vector<InputEvent>, InputEventError> parseInputEvents(std::string_view text)
{
    std::vector<InputEvent> events;
    size_t lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (isBlank(line))
            continue;
        auto parsed = parseInputEventLine(line);
        if (auto* error = std::get_if<InputEventError>(&parsed))
            return InputEventError { "line " + std::to_string(lineNumber) + ": " + error->message };
        events.push_back(std::get<InputEvent>(std::move(parsed)));
    }
    return events;
}

} // namespace zephra
