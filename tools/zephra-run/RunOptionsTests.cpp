/*
 * Checks parseRunOptions from end to end. The cases are one argument list that sets every option
 * except --watch, the defaults when only a bundle is given, and a table of bad inputs, each
 * compared against its exact error message.
 */
#include "tools/zephra-run/RunOptions.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

TEST(RunOptions, ParsesEveryOption)
{
    // The bundle comes last, after all the options, and "480.5" shows that --size accepts
    // fractions.
    auto result = parseRunOptions({ "--headless", "--module", "Demo", "--initial-props", R"({"a":1})", "--size",
        "320x480.5", "--scale", "2", "--run-for", "1500", "--until-idle", "--snapshot", "s.png", "--dump-views",
        "v.json", "--events", "e.jsonl", "app.jsbundle" });
    ASSERT_TRUE(std::holds_alternative<RunOptions>(result));
    const auto& options = std::get<RunOptions>(result);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.moduleName, "Demo");
    EXPECT_EQ(options.initialProps, dynamic::object("a", 1));
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 480.5);
    EXPECT_EQ(options.scale, 2);
    EXPECT_EQ(options.runForMilliseconds, std::optional<double>(1500));
    EXPECT_TRUE(options.untilIdle);
    EXPECT_EQ(options.snapshotPath, "s.png");
    EXPECT_EQ(options.dumpViewsPath, "v.json");
    EXPECT_EQ(options.eventsPath, "e.jsonl");
    EXPECT_EQ(options.bundlePath, "app.jsbundle");
}

TEST(RunOptions, DefaultsAndHelp)
{
    auto result = parseRunOptions({ "main.jsbundle" });
    ASSERT_TRUE(std::holds_alternative<RunOptions>(result));
    const auto& options = std::get<RunOptions>(result);
    EXPECT_EQ(options.moduleName, "Vantorel");
    EXPECT_EQ(options.initialProps, dynamic::object());
    EXPECT_EQ(options.width, 390);
    EXPECT_EQ(options.height, 844);
    EXPECT_FALSE(options.runForMilliseconds);
    // The positional "x" comes first, so this shows that --help still wins after a valid bundle
    // has been collected.
    EXPECT_TRUE(std::holds_alternative<RunHelpRequested>(parseRunOptions({ "x", "--help" })));
}

TEST(RunOptions, RefusesBadInputWithTheOptionNamed)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Most cases add a bundle "a" so that the only failure is the option under test. {"--module"}
    // has no bundle, which shows that a missing value is reported before the bundle count.
    const Case cases[] = {
        { {}, "no bundle given" },
        { { "a", "b" }, "more than one bundle given" },
        { { "--module" }, "--module needs a value" },
        { { "--initial-props", "[1]", "a" }, "--initial-props must be a JSON object" },
        { { "--size", "300", "a" }, "--size wants WxH with positive numbers, got \"300\"" },
        { { "--size", "0x10", "a" }, "--size wants WxH with positive numbers, got \"0x10\"" },
        { { "--scale", "nan", "a" }, "--scale wants a positive number, got \"nan\"" },
        { { "--run-for", "-1", "a" }, "--run-for wants milliseconds (0 or more), got \"-1\"" },
        { { "--frobnicate", "a" }, "unknown option --frobnicate" },
    };
    for (const auto& c : cases) {
        auto result = parseRunOptions(c.arguments);
        ASSERT_TRUE(std::holds_alternative<RunOptionsError>(result)) << c.message;
        EXPECT_EQ(std::get<RunOptionsError>(result).message, c.message);
    }
    // A lone "{" is malformed JSON, so parseJson throws and the catch branch builds the message.
    auto props = parseRunOptions({ "--initial-props", "{", "a" });
    ASSERT_TRUE(std::holds_alternative<RunOptionsError>(props));
    // The parser's own text varies, so only the prefix is compared: rfind from position 0 returns
    // 0 exactly when the message starts with that prefix.
    EXPECT_EQ(std::get<RunOptionsError>(props).message.rfind("--initial-props is not JSON: ", 0), 0u);
}

} // namespace
} // namespace zephra
