#pragma once

// The application's delegate: it names the script application ("Vantorel"), starts it with no
// initial properties, and finds the script bundle as "main.jsbundle" beside the executable.
//
// Threading: main thread only.

#include "host/ZPRAppDelegate.h"

namespace zephra {

class AppDelegate : public ZPRAppDelegate {
public:
    bool didFinishLaunching(const dynamic& launchOptions) override;
    // The bundle beside the executable; none when it is missing.
    std::optional<URL> sourceURLForBridge(ZPRBridge&) override;
    bool concurrentRootEnabled() override { return true; }
};

} // namespace zephra
