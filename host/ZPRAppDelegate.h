#pragma once

// The engine's host delegate base: once the application loop has finished launching it builds the
// one bridge, the root view that runs the script application, and the window that shows it, in
// nine steps (didFinishLaunching). A subclass supplies the module name, the initial properties
// and the bundle's location (sourceURLForBridge), and may replace any of the hooks.
//
// Threading: main thread only (the bridge asks sourceURLForBridge there too). Owner: the
// application loop, for the whole process; the bridge holds it weakly, so it must be made with
// std::make_shared.

#include "Zephra/Base/Bridge/ZPRBridgeDelegate.h"
#include "dynamic/dynamic.h"
#include "platform/app/ApplicationDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace zephra {

class View;
class ViewController;
class Window;
class ZPRBridge;

// Ctrl+R (Shift aside, no other modifier): the key that reloads the application during development.
bool ZPRIsReloadKeyCommand(const KeyPress&);

class ZPRAppDelegate : public ApplicationDelegate, public ZPRBridgeDelegate, public std::enable_shared_from_this<ZPRAppDelegate> {
public:
    ZPRAppDelegate();
    ~ZPRAppDelegate() override;

    // The launch sequence; answers true (even without a bundle).
    bool didFinishLaunching(const dynamic& launchOptions) override;

    // Must be overridden: the base raises "ZPRBridgeDelegate::sourceURLForBridge not implemented".
    std::optional<URL> sourceURLForBridge(ZPRBridge&) override;
    // Must be overridden: the base raises "concurrentRootEnabled not implemented". Nothing asks it.
    virtual bool concurrentRootEnabled();

    // Hooks.
    // A copy of initialProps (an empty object when it is not set); no keys are added.
    virtual dynamic prepareInitialProps();
    virtual std::shared_ptr<ZPRBridge> createBridgeWithDelegate(std::weak_ptr<ZPRBridgeDelegate> delegate, const dynamic& launchOptions);
    // A ZPRRootView for the module.
    virtual std::shared_ptr<View> createRootViewWithBridge(const std::shared_ptr<ZPRBridge>& bridge, const std::string& moduleName, const dynamic& initProps);
    virtual std::shared_ptr<ViewController> createRootViewController();

    // Ctrl+R triggers the bridge's reload command.
    bool handleKeyCommand(const KeyPress&) override;
    // Logs "First frame with content presented" once, for the first frame after the script's
    // first view was mounted in the root view.
    void didPresentFrame() override;

    std::shared_ptr<Window> window() const override { return m_window; }
    void setWindow(std::shared_ptr<Window> window) { m_window = std::move(window); }
    const std::shared_ptr<ZPRBridge>& bridge() const { return m_bridge; }
    // A subclass may set the bridge before launching; launching then keeps it.
    void setBridge(std::shared_ptr<ZPRBridge> bridge) { m_bridge = std::move(bridge); }
    const std::string& moduleName() const { return m_moduleName; }
    void setModuleName(std::string name) { m_moduleName = std::move(name); }
    // Null when not set.
    const dynamic& initialProps() const { return m_initialProps; }
    void setInitialProps(dynamic props) { m_initialProps = std::move(props); }

private:
    std::shared_ptr<Window> m_window;
    std::shared_ptr<ZPRBridge> m_bridge;
    std::string m_moduleName;
    dynamic m_initialProps = nullptr;
    std::weak_ptr<View> m_rootView;
    bool m_presentedContent = false;
};

} // namespace zephra
