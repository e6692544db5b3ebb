// zephra-run: the host for developers and tests. Runs one script bundle, headless or windowed.

#include "tools/zephra-run/RunOptions.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace zephra;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    RunOptionsResult result = parseRunOptions(arguments);
    if (std::holds_alternative<RunHelpRequested>(result)) {
        std::fputs(runUsage().c_str(), stdout);
        return 0;
    }
    if (auto* error = std::get_if<RunOptionsError>(&result)) {
        std::fprintf(stderr, "zephra-run: %s\n%s", error->message.c_str(), runUsage().c_str());
        return 2;
    }
    const RunOptions& options = std::get<RunOptions>(result);
    // The bridge that evaluates bundles is not part of this build yet.
    std::fprintf(stderr, "zephra-run: cannot run %s: this build has no script bridge yet\n", options.bundlePath.c_str());
    return 1;
}
