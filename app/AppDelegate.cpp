/*
 * Launches the app with a fixed module name and empty initial props, and loads the script from the
 * main bundle's "main.jsbundle" resource.
 */
#include "app/AppDelegate.h"

#include "platform/foundation/Bundle.h"

namespace zephra {

bool AppDelegate::didFinishLaunching(const dynamic& launchOptions)
{
    setModuleName("Vantorel");
    setInitialProps(dynamic::object());
    return ZPRAppDelegate::didFinishLaunching(launchOptions);
}

std::optional<URL> AppDelegate::sourceURLForBridge(ZPRBridge&)
{
    return mainBundleURLForResource("main", "jsbundle");
}

} // namespace zephra
