#pragma once

// The input a run replays (--events FILE.jsonl): one JSON object a line.
//   {"at":ms,"type":"down"|"move"|"up"|"tap","x":..,"y":..,"id":finger}
//   {"at":ms,"type":"key","key":"Enter"}
//   {"at":ms,"type":"text","text":".."}
// "at" is milliseconds from the start of the replay (0 to kLatestInputEventTime); x and y are
// window points; "id" names the finger (a whole number, 0 when left out). Blank lines are skipped.
// The parser is plain text in, value or message out, so a fuzz target can drive it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zephra {

// The latest time an event may have, in milliseconds (about 31 years): later than any replay, and
// well within the nanosecond clock the replay waits on (which overflows past about 292 years).
inline constexpr double kLatestInputEventTime = 1e12;

enum class InputEventType { Down,
    Move,
    Up,
    Tap,
    Key,
    Text };

struct InputEvent {
    double at = 0; // Milliseconds.
    InputEventType type = InputEventType::Tap;
    double x = 0;
    double y = 0;
    uint64_t finger = 0;
    std::string key;  // For Key.
    std::string text; // For Text.
};

struct InputEventError {
    std::string message;
};

// One line (without its line break). A blank line gives an empty vector's worth: use
// parseInputEvents for whole files.
std::variant<InputEvent, InputEventError> parseInputEventLine(std::string_view line);

// Every line of text, in order, with blank lines skipped; the first bad line's message names its
// number ("line 3: ...").
std::variant<std::vector<InputEvent>, InputEventError> parseInputEvents(std::string_view text);

} // namespace zephra
