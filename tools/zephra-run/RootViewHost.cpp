#include "tools/zephra-run/RootViewHost.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Modules/ZPRRootTag.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "tools/zephra-run/RunOptions.h"
#include "tools/zephra-run/ViewDump.h"

namespace zephra {

RootViewHost::RootViewHost(const RunOptions& options)
    : m_rootTag(ZPRAllocateRootTag())
{
    Screen& screen = Screen::main();
    screen.setBounds({ 0, 0, options.width, options.height });
    // Layout snaps to this screen's pixel grid.
    screen.setScale(options.scale);

    CGRect bounds = screen.bounds();
    m_window = std::make_shared<Window>(bounds);
    m_rootView = ZPRRootContentView::make(bounds, m_rootTag);
    m_controller = std::make_shared<ViewController>();
    m_controller->setView(m_rootView);
    m_window->setRootViewController(m_controller);
    m_window->makeKeyAndVisible();
}

bool RootViewHost::registerWith(ZPRBridge& bridge)
{
    auto uiManager = std::dynamic_pointer_cast<ZPRUIManager>(bridge.moduleForName("UIManager", ZPRModuleLookup::LoadIfMissing));
    if (!uiManager) {
        ZPRLogWarn("This bridge has no UI manager: root view %lld is not registered", static_cast<long long>(m_rootTag));
        return false;
    }
    uiManager->registerRootView(m_rootView);
    m_uiManager = uiManager;
    return true;
}

bool RootViewHost::isIdle() const
{
    // A layout animation's completion is still to come, and the script may answer it.
    if (ViewAnimator::main().pendingAnimationCount() > 0)
        return false;
    std::shared_ptr<ZPRUIManager> uiManager = m_uiManager.lock();
    return !uiManager || uiManager->isIdle();
}

std::optional<std::string> RootViewHost::dumpViews(const std::string& path) const
{
    return writeViewDump(*m_rootView, path);
}

std::optional<std::string> RootViewHost::writeSnapshot(const std::string& path) const
{
    const Screen& screen = Screen::main();
    CGRect bounds = screen.bounds();
    ViewPainter painter({ bounds.width, bounds.height }, screen.scale());
    painter.paintAll(*m_window);
    return painter.writePNG(path);
}

} // namespace zephra
