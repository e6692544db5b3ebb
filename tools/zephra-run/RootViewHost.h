#pragma once

// The screen, window and root view of a run: the screen takes --size and --scale, a window of the
// screen's size shows a view controller whose view becomes the ZPRRootView once a bridge exists.
// The root view starts the application (and starts it again after each reload, under the next
// root tag); this host reads its state for idling, snapshots and view dumps.
//
// Threading: main thread only.

#include "Zephra/Views/ZPRRootView.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

class ZPRBridge;
class ZPRRootContentView;
class ZPRUIManager;
struct RunOptions;

class RootViewHost {
public:
    // Sets the main screen from the options and shows an empty window.
    explicit RootViewHost(const RunOptions& options);

    // Makes the root view for the options' module and properties on bridge and shows it; the
    // application starts as soon as the bridge has run its bundle.
    void start(const std::shared_ptr<ZPRBridge>& bridge);

    const std::shared_ptr<Window>& window() const { return m_window; }
    const std::shared_ptr<ZPRRootView>& rootView() const { return m_rootView; }
    // The current content view (none before start() and between a teardown and the next load).
    std::shared_ptr<ZPRRootContentView> contentView() const;
    // The root tag of the current application run (0 when there is no content view).
    int64_t rootTag() const;

    // True when the current bridge's UI manager has no UI block waiting and no mounting step
    // under way, and no view animation is running (or there is no UI manager).
    bool isIdle() const;

    // Writes the tree under the root content view as JSON (see ViewDump.h); an error message when
    // that fails.
    std::optional<std::string> dumpViews(const std::string& path) const;

    // Paints the window at the screen's scale and writes its pixels as PNG; an error message when
    // that fails.
    std::optional<std::string> writeSnapshot(const std::string& path) const;

private:
    std::shared_ptr<ZPRUIManager> uiManager() const;

    const std::string m_moduleName;
    const dynamic m_initialProps;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<ViewController> m_controller;
    std::shared_ptr<ZPRRootView> m_rootView;
};

} // namespace zephra
