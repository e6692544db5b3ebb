#pragma once

// Runs one script bundle, in an SDL window when a display is available and --headless is not
// given, else without one: the engine's module classes are registered, a bridge loads the bundle
// with this host as its delegate, the main thread is pumped here (by SDL's event loop when
// windowed, by the main run loop alone otherwise), and once the
// script has loaded the application is started with "AppRegistry" "runApplication". The run ends
// after --run-for, or at the first moment with nothing pending (--until-idle), or never.
//
// Threading: runHeadless() on the main thread; it returns when the run ends.

#include "platform/foundation/URL.h"
#include "tools/zephra-run/RunOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

// What a host built on this runner (such as a test host) adds.
struct RunHooks {
    // Registers more module classes, after the engine's own.
    std::function<void()> registerExtraModuleClasses;
    // Replaces the bundle address handed to the bridge (empty: no address at all).
    std::optional<std::function<std::optional<URL>(const RunOptions&)>> sourceURL;
};

// The first option given that needs the window, which a headless run cannot honour, as a message
// for the user; none when every option given can be honoured.
std::optional<std::string> unsupportedHeadlessOption(const std::vector<std::string>& arguments);

// Runs the bundle; the process's exit status for a normal end (0). A fatal error ends the
// process from inside.
int runHeadless(const RunOptions& options, const RunHooks& hooks = {});

// The whole command: options, refusals, the run. For main() and hosts built on this runner.
int runCommand(const std::vector<std::string>& arguments, const RunHooks& hooks = {});

} // namespace zephra
