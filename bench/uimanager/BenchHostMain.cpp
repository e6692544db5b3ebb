// The UI manager benchmark's host: zephra-run with the mounting probe registered.

#include "bench/uimanager/ZPRMountingProbe.h"
#include "tools/zephra-run/HeadlessRun.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace zephra;
    RunHooks hooks;
    hooks.registerExtraModuleClasses = ZPRRegisterMountingProbe;
    int status = runCommand(std::vector<std::string>(argv + 1, argv + argc), hooks);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
