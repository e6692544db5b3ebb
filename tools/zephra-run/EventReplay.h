#pragma once

// Replays scripted input (InputEvents.h) into a window through the same entry points the window
// system uses: touches through Window::handleTouch, keys and text through the first responder.
// The clock starts when the application's first content has appeared, so "at": 0 finds the
// views in place; each event is delivered on the main queue once its time has come. Touch
// timestamps are the scripted times (at / 1000 seconds), so what the script receives can be
// checked exactly.
//
// Threading: main queue only. Owner: the run; its scheduled steps hold it weakly.

#include "platform/foundation/NotificationCenter.h"
#include "tools/zephra-run/InputEvents.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zephra {

class View;
class Window;

class EventReplay : public std::enable_shared_from_this<EventReplay> {
public:
    // Reads and parses the file; a message naming the file (and line) when that fails.
    static std::variant<std::shared_ptr<EventReplay>, std::string> load(const std::string& path, std::shared_ptr<Window> window);

    EventReplay(std::vector<InputEvent> events, std::shared_ptr<Window> window);

    // Starts the clock when rootView's first content appears.
    void startWhenContentAppears(const View& rootView);
    // Starts the clock now (a second call does nothing).
    void start();
    // True once every event has been delivered.
    bool isFinished() const { return m_next == m_events.size(); }

private:
    void deliverDue();
    void deliver(const InputEvent& event);

    std::vector<InputEvent> m_events; // In delivery order.
    size_t m_next = 0;
    std::shared_ptr<Window> m_window;
    std::optional<std::chrono::steady_clock::time_point> m_start;
    ObserverToken m_contentObserver;
};

} // namespace zephra
