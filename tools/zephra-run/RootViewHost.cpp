/*
 * Builds the window a run draws into and the root view that shows the script's module. The
 * constructor sizes the main screen from the options and makes a key, visible window. start then
 * binds a root view to the bridge and lays it out. The other methods reach the content through
 * that root view: its tag, its bridge's UI manager, idleness, a view dump and a PNG painted from
 * the whole window. Before start there is no content, so the tag is 0, there is no manager and the
 * dump returns an error.
 */
#include "tools/zephra-run/RootViewHost.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Views/ZPRRootContentView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "tools/zephra-run/RunOptions.h"
#include "tools/zephra-run/ViewDump.h"

namespace zephra {

RootViewHost::RootViewHost(const RunOptions& options)
    : m_moduleName(options.moduleName)
    , m_initialProps(options.initialProps)
{
    Screen& screen = Screen::main();
    screen.setBounds({ 0, 0, options.width, options.height });
    // Layout snaps to this screen's pixel grid.
    screen.setScale(options.scale);

    m_window = std::make_shared<Window>(screen.bounds());
    m_controller = std::make_shared<ViewController>();
    // The window becomes key here, before start, because the run calls the pump's attach right
    // after construction and attach reads Window::keyWindow().
    m_window->makeKeyAndVisible();
}

void RootViewHost::start(const std::shared_ptr<ZPRBridge>& bridge)
{
    // The root view gets the window's bounds, which are the screen bounds set in the constructor.
    m_rootView = ZPRRootView::make(bridge, m_moduleName, m_initialProps, m_window->bounds());
    m_controller->setView(m_rootView);
    m_window->setRootViewController(m_controller);
    m_window->layoutIfNeeded();
}

std::shared_ptr<ZPRRootContentView> RootViewHost::contentView() const
{
    return m_rootView ? m_rootView->contentView() : nullptr;
}

int64_t RootViewHost::rootTag() const
{
    std::shared_ptr<ZPRRootContentView> content = contentView();
    // Without content or a tag on it, this gives 0.
    return content ? zephraTag(*content).value_or(0) : 0;
}

std::shared_ptr<ZPRUIManager> RootViewHost::uiManager() const
{
    std::shared_ptr<ZPRRootContentView> content = contentView();
    std::shared_ptr<ZPRBatchedBridge> bridge = content ? content->bridge() : nullptr;
    // The cast gives null if the module found under that name is not a ZPRUIManager.
    return bridge ? std::dynamic_pointer_cast<ZPRUIManager>(bridge->moduleForName("UIManager", ZPRModuleLookup::ExistingOnly)) : nullptr;
}

bool RootViewHost::isIdle() const
{
    // A layout animation's completion is still to come, and the script may answer it.
    if (ViewAnimator::main().pendingAnimationCount() > 0)
        return false;
    std::shared_ptr<ZPRUIManager> manager = uiManager();
    // A missing manager does not count against idleness here.
    return !manager || manager->isIdle();
}

std::optional<std::string> RootViewHost::dumpViews(const std::string& path) const
{
    std::shared_ptr<ZPRRootContentView> content = contentView();
    if (!content)
        return "There is no root content view to dump";
    return writeViewDump(*content, path);
}

std::optional<std::string> RootViewHost::writeSnapshot(const std::string& path) const
{
    const Screen& screen = Screen::main();
    CGRect bounds = screen.bounds();
    // The painter is sized from the screen, which matches the window because the constructor built
    // the window from screen.bounds().
    ViewPainter painter({ bounds.width, bounds.height }, screen.scale());
    painter.paintAll(*m_window);
    // Returns an error message, or none when the PNG was written.
    return painter.writePNG(path);
}

} // namespace zephra
