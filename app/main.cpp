// vantorel: the application. Its script bundle is main.jsbundle beside this executable; it opens
// one window, or runs headless when no display is available. No command line.

#include "app/AppDelegate.h"
#include "host/ZPREngineModules.h"
#include "platform/sdl/ApplicationMain.h"

#include <cstdio>
#include <unistd.h>

int main(int, char**)
{
    zephra::ZPRRegisterEngineModuleClasses();
    int status = zephra::ApplicationMain({ .title = "Vantorel" }, [] { return std::make_shared<zephra::AppDelegate>(); });
    // The engine's threads and queues live for the process; ending it here keeps their shutdown
    // out of the way of static destruction.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
