#pragma once

// The command line of zephra-run: which bundle, which application, what screen, and when to quit.

#include "dynamic/dynamic.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zephra {

struct RunOptions {
    std::string bundlePath;
    bool headless = false; // Also chosen when no display is available.
    std::string moduleName = "Vantorel";
    dynamic initialProps = dynamic::object();
    double width = 390; // Screen in points.
    double height = 844;
    double scale = 1; // Points to pixels.
    std::optional<double> runForMilliseconds;
    bool untilIdle = false;
    std::string snapshotPath; // PNG of the window before quitting.
    std::string dumpViewsPath; // JSON of the native view tree before quitting.
    std::string eventsPath; // Input to replay, one JSON object a line.
    bool watch = false; // Reload when the bundle file changes.
};

struct RunHelpRequested { };
struct RunOptionsError {
    std::string message;
};

using RunOptionsResult = std::variant<RunOptions, RunHelpRequested, RunOptionsError>;

// Parses arguments (without the program name). Errors name the option and what was wrong.
RunOptionsResult parseRunOptions(const std::vector<std::string>& arguments);

std::string runUsage();

} // namespace zephra
