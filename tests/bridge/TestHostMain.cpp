// The test host: zephra-run with the bridge probe module registered. A first argument
// "--no-bundle-url" makes it hand the bridge no bundle address at all.

#include "tests/bridge/ZPRBridgeProbe.h"
#include "tools/zephra-run/HeadlessRun.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace zephra;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    RunHooks hooks;
    hooks.registerExtraModuleClasses = ZPRRegisterBridgeProbe;
    if (!arguments.empty() && arguments.front() == "--no-bundle-url") {
        arguments.erase(arguments.begin());
        hooks.sourceURL = [](const RunOptions&) { return std::optional<URL>(); };
    }
    int status = runCommand(arguments, hooks);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
