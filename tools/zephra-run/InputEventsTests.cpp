// The times --events lines may give: the replay waits for each on a clock counting nanoseconds,
// so a time past what that clock holds is refused when the file is read, not overflowed later.

#include "tools/zephra-run/InputEvents.h"

#include <gtest/gtest.h>

#include <string>

namespace zephra {
namespace {

TEST(InputEvents, EventTimesTheReplayCanWaitFor)
{
    static const struct {
        const char* at;
        bool accepted;
    } cases[] = {
        { "0", true },
        { "16.5", true },
        { "1e12", true },
        { "1.0000001e12", false },
        { "1e15", false },
        { "1e308", false },
        { "-1", false },
        { "\"5\"", false },
    };
    for (const auto& c : cases) {
        std::string line = std::string("{\"at\":") + c.at + ",\"type\":\"tap\",\"x\":1,\"y\":2}";
        auto parsed = parseInputEventLine(line);
        EXPECT_EQ(std::holds_alternative<InputEvent>(parsed), c.accepted) << line;
        if (auto* error = std::get_if<InputEventError>(&parsed)) {
            EXPECT_EQ(error->message, "\"at\" must be a number of milliseconds from 0 to 1e12") << line;
        }
    }
    auto file = parseInputEvents("{\"at\":1,\"type\":\"key\",\"key\":\"Enter\"}\n\n{\"at\":9e15,\"type\":\"text\",\"text\":\"a\"}\n");
    ASSERT_TRUE(std::holds_alternative<InputEventError>(file));
    EXPECT_EQ(std::get<InputEventError>(file).message, "line 3: \"at\" must be a number of milliseconds from 0 to 1e12");
}

} // namespace
} // namespace zephra
