/*
 * Replays parsed input events into a window on the main queue, each at its time in milliseconds
 * after the root view's content first appears. load() reads and parses the file, and the
 * constructor orders the events by time. startWhenContentAppears() observes the appearance
 * notification, whose callback calls start(). deliverDue() delivers every event already due and
 * schedules itself for the next one, holding only a weak reference, so a destroyed replay stops
 * delivering.
 */
#include "tools/zephra-run/EventReplay.h"

#include "Zephra/Views/ZPRRootView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/KeyPress.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zephra {

std::variant<std::shared_ptr<EventReplay>, std::string> EventReplay::load(const std::string& path, std::shared_ptr<Window> window)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "Cannot read the events file " + path;
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = parseInputEvents(text.str());
    // A parse error is answered as a message naming the file, in place of a replay.
    if (auto* error = std::get_if<InputEventError>(&parsed))
        return "Bad events file " + path + ", " + error->message;
    return std::make_shared<EventReplay>(std::get<std::vector<InputEvent>>(std::move(parsed)), std::move(window));
}

EventReplay::EventReplay(std::vector<InputEvent> events, std::shared_ptr<Window> window)
    : m_events(std::move(events))
    , m_window(std::move(window))
{
    // Lines out of time order are delivered by time; lines of the same time keep their order.
    std::stable_sort(m_events.begin(), m_events.end(), [](const InputEvent& a, const InputEvent& b) { return a.at < b.at; });
}

void EventReplay::startWhenContentAppears(const View& rootView)
{
    std::weak_ptr<EventReplay> weakSelf = weak_from_this();
    m_contentObserver = NotificationCenter::defaultCenter().addObserver(ZPRContentDidAppearNotification, &rootView,
        [weakSelf](const Notification&) {
            // Posted on the main queue.
            if (auto self = weakSelf.lock())
                self->start();
        });
}

void EventReplay::start()
{
    assertOn(*mainQueue());
    // A set start time means the replay already began, so a later appearance notification does not
    // restart the clock.
    if (m_start)
        return;
    m_start = std::chrono::steady_clock::now();
    deliverDue();
}

void EventReplay::deliverDue()
{
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *m_start).count();
    // Events due by now are delivered as a batch: with events at 0, 0 and 50 ms and 3 ms elapsed,
    // the first two go out now and the third is scheduled 47 ms later.
    while (m_next < m_events.size() && m_events[m_next].at <= elapsed)
        deliver(m_events[m_next++]);
    if (isFinished())
        return;
    // The wait is positive because the loop stopped at an event whose time is past the elapsed
    // time.
    auto wait = std::chrono::duration<double, std::milli>(m_events[m_next].at - elapsed);
    mainQueue()->after(std::chrono::duration_cast<std::chrono::nanoseconds>(wait), [weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock())
            self->deliverDue();
    });
}

void EventReplay::deliver(const InputEvent& event)
{
    // Event times are milliseconds and touch timestamps seconds: an event at 1500 ms is stamped
    // 1.5.
    const double timestamp = event.at / 1000;
    const CGPoint point { event.x, event.y };
    switch (event.type) {
    case InputEventType::Down:
        m_window->handleTouch(TouchPhase::Began, event.finger, point, timestamp);
        break;
    case InputEventType::Move:
        m_window->handleTouch(TouchPhase::Moved, event.finger, point, timestamp);
        break;
    case InputEventType::Up:
        m_window->handleTouch(TouchPhase::Ended, event.finger, point, timestamp);
        break;
    case InputEventType::Tap:
        // A tap is a touch that begins and ends at once, with the same finger, point and
        // timestamp.
        m_window->handleTouch(TouchPhase::Began, event.finger, point, timestamp);
        m_window->handleTouch(TouchPhase::Ended, event.finger, point, timestamp);
        break;
    case InputEventType::Key:
        m_window->handleKeyPress(KeyPress { event.key, {} });
        break;
    case InputEventType::Text:
        m_window->handleTextInput(event.text);
        break;
    }
}

} // namespace zephra
