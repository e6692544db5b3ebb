/*
 * Tests the host delegate's launch sequence through a subclass that overrides bridge and root view
 * creation to record their arguments, returning no bridge and a plain view. The tests check the
 * hook calls, the key window and its controller, the background colour, that a preset bridge is
 * kept and that initial properties are copied. They also check that concurrentRootEnabled raises
 * and which key presses reload.
 */
#include "host/ZPRAppDelegate.h"

#include "platform/foundation/Exception.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// A delegate whose bridge and root view are stand-ins, so the launch sequence itself is what runs.
class RecordingDelegate : public ZPRAppDelegate {
public:
    // Returning null lets the launch carry on with no bridge, since didFinishLaunching does not
    // check it.
    std::shared_ptr<ZPRBridge> createBridgeWithDelegate(std::weak_ptr<ZPRBridgeDelegate> delegate, const dynamic& launchOptions) override
    {
        ++bridgesMade;
        // weak_from_this only locks when the delegate is owned by a shared_ptr, which is why the
        // launch tests use std::make_shared.
        madeWithDelegate = delegate.lock().get();
        madeWithOptions = launchOptions;
        return nullptr;
    }
    std::shared_ptr<View> createRootViewWithBridge(const std::shared_ptr<ZPRBridge>&, const std::string& moduleName, const dynamic& initProps) override
    {
        rootModuleName = moduleName;
        rootProps = initProps;
        rootView = View::make();
        return rootView;
    }

    int bridgesMade = 0;
    ZPRBridgeDelegate* madeWithDelegate = nullptr;
    dynamic madeWithOptions;
    std::string rootModuleName;
    dynamic rootProps;
    std::shared_ptr<View> rootView;
};

TEST(ZPRAppDelegate, LaunchBuildsTheBridgeRootViewAndKeyWindow)
{
    // The window takes the main screen's bounds, so fixing them here makes the 320 by 480 frame
    // check below hold.
    Screen::main().setBounds({ 0, 0, 320, 480 });
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->setModuleName("Vantorel");
    dynamic options = dynamic::object("url", "x:");
    EXPECT_TRUE(delegate->didFinishLaunching(options));

    EXPECT_EQ(delegate->bridgesMade, 1);
    EXPECT_EQ(delegate->madeWithDelegate, delegate.get());
    EXPECT_EQ(delegate->madeWithOptions, options);
    EXPECT_EQ(delegate->rootModuleName, "Vantorel");
    // initialProps was never set and is still null, so prepareInitialProps answers a fresh empty
    // object.
    EXPECT_EQ(delegate->rootProps, dynamic::object()) << "no initial properties: an empty object";

    std::shared_ptr<Window> window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frame(), (CGRect { 0, 0, 320, 480 }));
    EXPECT_TRUE(window->isKeyWindow());
    ASSERT_TRUE(window->rootViewController());
    EXPECT_EQ(window->rootViewController()->view(), delegate->rootView);
    EXPECT_EQ(delegate->rootView->frame(), window->bounds());

    // The background is the system background: white when light, black when dark.
    std::optional<ZPRColor> background = delegate->rootView->backgroundColor();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->resolvedColor({ false, false }), ZPRRGBA::fromARGB(0xFFFFFFFF));
    EXPECT_EQ(background->resolvedColor({ true, false }), ZPRRGBA::fromARGB(0xFF000000));
}

TEST(ZPRAppDelegate, KeepsABridgeSetBeforeLaunchAndCopiesTheProperties)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    // Any non-null bridge will do: launching only hands it on.
    std::shared_ptr<ZPRBridge> preset(reinterpret_cast<ZPRBridge*>(0x10), [](ZPRBridge*) { });
    delegate->setBridge(preset);
    delegate->setInitialProps(dynamic::object("colour", "red"));
    delegate->didFinishLaunching(nullptr);
    // m_bridge was already non-null, so didFinishLaunching skips createBridgeWithDelegate and
    // keeps the preset.
    EXPECT_EQ(delegate->bridgesMade, 0);
    EXPECT_EQ(delegate->bridge(), preset);
    EXPECT_EQ(delegate->rootProps, dynamic::object("colour", "red"));

    dynamic prepared = delegate->prepareInitialProps();
    // prepareInitialProps returns a copy, so this insert must leave initialProps unchanged.
    prepared.insert("added", 1);
    EXPECT_EQ(delegate->initialProps(), dynamic::object("colour", "red")) << "the root view's copy is its own";
}

TEST(ZPRAppDelegate, ConcurrentRootMustBeOverridden)
{
    // A stack object suffices: neither concurrentRootEnabled nor handleKeyCommand uses
    // weak_from_this.
    ZPRAppDelegate delegate;
    try {
        delegate.concurrentRootEnabled();
        ADD_FAILURE() << "nothing was raised";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.name(), "concurrentRootEnabled not implemented");
        EXPECT_EQ(exception.reason(), "Subclasses must implement a valid concurrentRootEnabled method");
    }
}

TEST(ZPRAppDelegate, ControlRIsTheReloadCommand)
{
    ZPRAppDelegate delegate;
    const struct {
        KeyPress press;
        bool command;
    } cases[] = {
        { { "r", { false, true, false, false } }, true },
        { { "R", { true, true, false, false } }, true },
        { { "r", {} }, false },
        { { "r", { false, true, true, false } }, false },
        { { "s", { false, true, false, false } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press.key);
        EXPECT_EQ(delegate.handleKeyCommand(c.press), c.command);
    }
}

} // namespace
} // namespace zephra
