// vantorel: the application. Its script bundle is main.jsbundle beside this executable; it opens
// one window, or runs headless when no display is available. No command line.

#include "app/AppDelegate.h"
#include "host/ZPREngineModules.h"
#include "platform/dispatch/GlobalQueue.h"
#include "platform/sdl/ApplicationMain.h"
#include "platform/text/FontCatalog.h"

#include <cstdio>
#include <unistd.h>

int main(int, char**)
{
    // The font configuration takes as long to load as the engine takes to start: it loads
    // meanwhile, rather than when the first text is laid out.
    zephra::globalQueue(zephra::QualityOfService::Utility)->async([] { zephra::FontCatalog::load(); });
    zephra::ZPRRegisterEngineModuleClasses();
    int status = zephra::ApplicationMain({ .title = "Vantorel" }, [] { return std::make_shared<zephra::AppDelegate>(); });
    // The engine's threads and queues live for the process; ending it here keeps their shutdown
    // out of the way of static destruction.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
