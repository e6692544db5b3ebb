/*
 * Turns the tool's argument list into RunOptions, a help request, or an error that names the bad
 * option. parseRunOptions walks the arguments once. Options that take a value consume the next
 * argument, each value is checked as it is read, and the first failure is returned at once.
 * Arguments that do not look like options are collected as positional, and exactly one is required
 * as the bundle path after the loop. parseNumber is the shared numeric check for --size, --scale
 * and --run-for, and runUsage is the text shown for help.
 */
#include "tools/zephra-run/RunOptions.h"

#include <charconv>
#include <cmath>

namespace zephra {

namespace {

// Accepts only text that from_chars reads completely as a finite double: "480.5" gives 480.5,
// while "", "12px" (trailing text) and "nan" or "inf" (not finite) give nullopt. Checks on the
// sign are left to callers.
std::optional<double> parseNumber(const std::string& text)
{
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::string runUsage()
{
    return "usage: zephra-run [options] BUNDLE\n"
           "  --headless              no window (the default when there is no display)\n"
           "  --module NAME           the script application to start (default \"Vantorel\")\n"
           "  --initial-props JSON    its initial properties (default {})\n"
           "  --size WxH              the screen in points (default 390x844)\n"
           "  --scale S               points to pixels (default 1)\n"
           "  --run-for MS            quit after MS milliseconds\n"
           "  --until-idle            quit once loading has finished and nothing is pending\n"
           "                          (or after --run-for, whichever comes first)\n"
           "  --snapshot FILE.png     before quitting, write the window's pixels as PNG\n"
           "  --dump-views FILE.json  before quitting, write the native view tree as JSON\n"
           "  --events FILE.jsonl     replay input, one JSON object a line\n"
           "  --watch                 reload when the bundle file changes; SIGINT or SIGTERM\n"
           "                          ends the run once pending work settles (at most 2 s)\n"
           "  --help                  show this text\n";
}

// A repeated option overwrites the earlier value. Because the first failure returns at once, an
// option error beats a bundle-count error: {"--module"} reports the missing value, not "no bundle
// given".
RunOptionsResult parseRunOptions(const std::vector<std::string>& arguments)
{
    RunOptions options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument as this option's value and moves i past it, so the loop never
        // sees that value as an argument of its own. This is why "--run-for -1" reaches the number
        // check instead of the unknown-option branch.
        auto value = [&](std::string& out) -> std::optional<RunOptionsError> {
            if (i + 1 >= arguments.size())
                return RunOptionsError { argument + " needs a value" };
            out = arguments[++i];
            return std::nullopt;
        };
        std::string text;
        // Returns at once and drops everything parsed so far, but only if no earlier argument has
        // already failed.
        if (argument == "--help" || argument == "-h")
            return RunHelpRequested {};
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--until-idle") {
            options.untilIdle = true;
        } else if (argument == "--watch") {
            options.watch = true;
        } else if (argument == "--module") {
            if (auto error = value(options.moduleName))
                return *error;
            if (options.moduleName.empty())
                return RunOptionsError { "--module needs a non-empty name" };
        } else if (argument == "--initial-props") {
            if (auto error = value(text))
                return *error;
            try {
                options.initialProps = parseJson(text);
            } catch (const JsonParseError& parseError) {
                return RunOptionsError { "--initial-props is not JSON: " + std::string(parseError.what()) };
            }
            // Valid JSON that is not an object, such as [1], parses fine and is refused only here.
            if (!options.initialProps.isObject())
                return RunOptionsError { "--initial-props must be a JSON object" };
        } else if (argument == "--size") {
            if (auto error = value(text))
                return *error;
            // Splits at the first 'x': "320x480.5" gives 320 and 480.5. "300" has no 'x', and
            // "10x20x30" leaves "20x30" as the height, which parseNumber refuses.
            size_t cross = text.find('x');
            auto width = cross == std::string::npos ? std::nullopt : parseNumber(text.substr(0, cross));
            auto height = cross == std::string::npos ? std::nullopt : parseNumber(text.substr(cross + 1));
            if (!width || !height || *width <= 0 || *height <= 0)
                return RunOptionsError { "--size wants WxH with positive numbers, got \"" + text + "\"" };
            options.width = *width;
            options.height = *height;
        } else if (argument == "--scale") {
            if (auto error = value(text))
                return *error;
            auto scale = parseNumber(text);
            if (!scale || *scale <= 0)
                return RunOptionsError { "--scale wants a positive number, got \"" + text + "\"" };
            options.scale = *scale;
        } else if (argument == "--run-for") {
            if (auto error = value(text))
                return *error;
            auto milliseconds = parseNumber(text);
            // Zero is allowed here, unlike for --size and --scale.
            if (!milliseconds || *milliseconds < 0)
                return RunOptionsError { "--run-for wants milliseconds (0 or more), got \"" + text + "\"" };
            options.runForMilliseconds = *milliseconds;
        } else if (argument == "--snapshot") {
            if (auto error = value(options.snapshotPath))
                return *error;
        } else if (argument == "--dump-views") {
            if (auto error = value(options.dumpViewsPath))
                return *error;
        } else if (argument == "--events") {
            if (auto error = value(options.eventsPath))
                return *error;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return RunOptionsError { "unknown option " + argument };
        } else {
            positional.push_back(argument);
        }
    }
    // The bundle count is checked only once every option has been accepted.
    if (positional.size() != 1)
        return RunOptionsError { positional.empty() ? "no bundle given" : "more than one bundle given" };
    options.bundlePath = positional.front();
    return options;
}

} // namespace zephra
