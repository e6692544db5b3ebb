// zephra-run's --events files: one JSON object a line. The input is the file. Whatever it holds,
// the whole file parses exactly when each of its non-blank lines does, a failure names the line,
// and every event read is one the replay can deliver: a time its clock can wait for (in whole
// nanoseconds), finite coordinates, and a key name for a key.

#include "tests/fuzz/FuzzCheck.h"
#include "tools/zephra-run/InputEvents.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using zephra::InputEvent;
using zephra::InputEventError;
using zephra::InputEventType;

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

void checkEvent(const InputEvent& event)
{
    // The replay waits with a steady clock counting nanoseconds in 64 bits.
    constexpr double kLatestNanoseconds = static_cast<double>(std::numeric_limits<int64_t>::max());
    FUZZ_CHECK(std::isfinite(event.at) && event.at >= 0 && event.at * 1e6 < kLatestNanoseconds,
        "an event time the replay's clock cannot wait for");
    FUZZ_CHECK(std::isfinite(event.x) && std::isfinite(event.y), "an event at a point that is not finite");
    FUZZ_CHECK(event.type != InputEventType::Key || !event.key.empty(), "a key event without a key name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto whole = zephra::parseInputEvents(text);

    // The same file, a line at a time.
    std::vector<InputEvent> events;
    size_t lineNumber = 0;
    size_t firstBadLine = 0;
    for (std::string_view rest = text; !rest.empty();) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        if (isBlank(line))
            continue;
        auto parsed = zephra::parseInputEventLine(line);
        if (auto* event = std::get_if<InputEvent>(&parsed)) {
            checkEvent(*event);
            events.push_back(*event);
        } else if (!firstBadLine) {
            firstBadLine = lineNumber;
            FUZZ_CHECK(!std::get<InputEventError>(parsed).message.empty(), "a refused line without a message");
        }
    }

    if (auto* error = std::get_if<InputEventError>(&whole)) {
        FUZZ_CHECK(firstBadLine != 0, "a file of good lines was refused");
        FUZZ_CHECK(error->message.starts_with("line " + std::to_string(firstBadLine) + ": "), "a refusal that names another line");
        return 0;
    }
    FUZZ_CHECK(firstBadLine == 0, "a file with a bad line was read");
    const auto& read = std::get<std::vector<InputEvent>>(whole);
    FUZZ_CHECK(read.size() == events.size(), "the file gave another number of events than its lines");
    for (size_t i = 0; i < read.size(); ++i) {
        FUZZ_CHECK(read[i].at == events[i].at && read[i].type == events[i].type && read[i].key == events[i].key
                && read[i].text == events[i].text && read[i].finger == events[i].finger,
            "an event read differently in a file than on its own");
    }
    return 0;
}
