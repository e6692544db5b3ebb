#include "host/ZPRAppDelegate.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Bridge/ZPRReloadCommand.h"
#include "Zephra/CxxBridge/ZPRCxxBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Views/ZPRRootContentView.h"
#include "Zephra/Views/ZPRRootView.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace zephra {

namespace {

// The system background: white in the light appearance, black in the dark one.
ZPRColor systemBackgroundColor()
{
    return ZPRColor::dynamicColor(ZPRColor(ZPRRGBA::fromARGB(0xFFFFFFFF)), ZPRColor(ZPRRGBA::fromARGB(0xFF000000)));
}

} // namespace

ZPRAppDelegate::ZPRAppDelegate() = default;
ZPRAppDelegate::~ZPRAppDelegate() = default;

bool ZPRAppDelegate::didFinishLaunching(const dynamic& launchOptions)
{
    // 1. No application-preparation step: the platform's settings are left as they are.
    // 2. The bridge, unless a subclass set one already; it starts loading the bundle at once.
    if (!m_bridge)
        m_bridge = createBridgeWithDelegate(weak_from_this(), launchOptions);
    // 3. The initial properties.
    dynamic initProps = prepareInitialProps();
    // 4. The root view, which starts the application once the script has loaded.
    std::shared_ptr<View> rootView = createRootViewWithBridge(m_bridge, m_moduleName, initProps);
    m_rootView = rootView;
    // 5. Its background follows the system's light or dark appearance.
    rootView->setBackgroundColor(systemBackgroundColor());
    // 6. The window, the size of the main screen.
    m_window = std::make_shared<Window>(Screen::main().bounds());
    // 7. The root view controller shows the root view.
    std::shared_ptr<ViewController> controller = createRootViewController();
    controller->setView(rootView);
    // 8. The window shows the controller's view, as the key window.
    m_window->setRootViewController(controller);
    m_window->makeKeyAndVisible();
    // 9.
    return true;
}

std::optional<URL> ZPRAppDelegate::sourceURLForBridge(ZPRBridge&)
{
    Exception("ZPRBridgeDelegate::sourceURLForBridge not implemented", "Subclasses must implement a valid sourceURLForBridge method").raise();
}

bool ZPRAppDelegate::concurrentRootEnabled()
{
    Exception("concurrentRootEnabled not implemented", "Subclasses must implement a valid concurrentRootEnabled method").raise();
}

dynamic ZPRAppDelegate::prepareInitialProps()
{
    // A copy, so the root view's later changes never reach this delegate's properties.
    return m_initialProps.isObject() ? dynamic(m_initialProps) : dynamic::object();
}

std::shared_ptr<ZPRBridge> ZPRAppDelegate::createBridgeWithDelegate(std::weak_ptr<ZPRBridgeDelegate> delegate, const dynamic& launchOptions)
{
    return ZPRBridge::create(ZPRCxxBridge::factory(), std::move(delegate), launchOptions);
}

std::shared_ptr<View> ZPRAppDelegate::createRootViewWithBridge(const std::shared_ptr<ZPRBridge>& bridge, const std::string& moduleName, const dynamic& initProps)
{
    return ZPRRootView::make(bridge, moduleName, initProps);
}

std::shared_ptr<ViewController> ZPRAppDelegate::createRootViewController()
{
    return std::make_shared<ViewController>();
}

void ZPRAppDelegate::didPresentFrame()
{
    if (m_presentedContent)
        return;
    auto rootView = std::dynamic_pointer_cast<ZPRRootView>(m_rootView.lock());
    std::shared_ptr<ZPRRootContentView> content = rootView ? rootView->contentView() : nullptr;
    if (!content || content->subviews().empty())
        return;
    m_presentedContent = true;
    ZPRLogInfo("First frame with content presented");
}

bool ZPRIsReloadKeyCommand(const KeyPress& press)
{
    bool onlyControl = press.modifiers.control && !press.modifiers.alt && !press.modifiers.meta;
    return onlyControl && (press.key == "r" || press.key == "R");
}

bool ZPRAppDelegate::handleKeyCommand(const KeyPress& press)
{
    if (!ZPRIsReloadKeyCommand(press))
        return false;
    ZPRTriggerReload(std::string("Reload from the window (Ctrl+R)"));
    return true;
}

} // namespace zephra
