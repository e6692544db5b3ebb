// zephra-run: the host for developers and tests. Runs one script bundle (headless in this build).

#include "tools/zephra-run/HeadlessRun.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    int status = zephra::runCommand(std::vector<std::string>(argv + 1, argv + argc));
    // The engine's threads and queues live for the process; ending it here keeps their shutdown
    // out of the way of static destruction.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
