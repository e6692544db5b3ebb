#pragma once

// The screen, window and root content view of a run: the screen takes --size and --scale, a
// window of the screen's size shows a root content view under a fresh root tag, and that view is
// registered with the bridge's UI manager before the application starts with its tag.
//
// Threading: main thread only.

#include "Zephra/Views/ZPRRootContentView.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

class ZPRBridge;
class ZPRUIManager;
struct RunOptions;

class RootViewHost {
public:
    // Sets the main screen from the options and shows an empty root content view.
    explicit RootViewHost(const RunOptions& options);

    int64_t rootTag() const { return m_rootTag; }
    const std::shared_ptr<ZPRRootContentView>& rootView() const { return m_rootView; }

    // Hands the root content view to the bridge's UI manager; false (with a warning logged) when
    // the bridge has none, in which case the application still starts with the root tag.
    bool registerWith(ZPRBridge& bridge);

    // True when the UI manager it registered with has no UI block waiting and no mounting step
    // under way, and no view animation is running (or there is no UI manager).
    bool isIdle() const;

    // Writes the tree under the root content view as JSON (see ViewDump.h); an error message when
    // that fails.
    std::optional<std::string> dumpViews(const std::string& path) const;

    // Paints the window at the screen's scale and writes its pixels as PNG; an error message when
    // that fails.
    std::optional<std::string> writeSnapshot(const std::string& path) const;

private:
    int64_t m_rootTag;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<ViewController> m_controller;
    std::shared_ptr<ZPRRootContentView> m_rootView;
    std::weak_ptr<ZPRUIManager> m_uiManager;
};

} // namespace zephra
