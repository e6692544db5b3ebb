#pragma once

#include <mutex>
#include <string_view>

namespace zephra {

class NotificationCenter;

// The application's life-cycle notifications, posted through a notification centre with no object.
inline constexpr std::string_view kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr std::string_view kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr std::string_view kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr std::string_view kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

enum class ApplicationState { Active,
    Inactive,
    Background };

// Where the application stands in its life cycle, and the one place that moves it and posts the
// matching notifications: the window system's events (focus, minimise) when windowed, tests and
// scripted headless runs otherwise. A headless run starts active and stays so unless told.
// Each move posts the notifications a real transition would, in order: entering the background
// from active first resigns active; becoming active from the background first enters the
// foreground. A move to the state the application is already in posts nothing.
//
// Threading: every method from any thread; notifications are posted on the calling thread, after
// the state has changed and with no lock held (the window system calls from the main thread).
// Owner: shared() lives for the whole process; tests may make their own over their own centre.
class AppState {
public:
    explicit AppState(NotificationCenter&, ApplicationState initial = ApplicationState::Active);

    // The process's application state, posting on the default centre.
    static AppState& shared();

    ApplicationState state() const;

    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    // Posts will-terminate; the state is left as it is.
    void terminate();

private:
    // Moves to `to` and returns whether the state changed.
    bool moveTo(ApplicationState from, ApplicationState to);
    void post(std::string_view name);

    NotificationCenter& m_center;
    mutable std::mutex m_lock;
    ApplicationState m_state; // Guarded by m_lock.
};

}
