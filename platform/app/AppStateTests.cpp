/*
 * Drives one AppState through a table of moves and checks, after each one, the resulting state and
 * the exact ordered names posted during it.
 */
#include "platform/app/AppState.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

TEST(AppState, EachMovePostsTheNotificationsOfTheWholeTransitionInOrder)
{
    NotificationCenter center;
    std::vector<std::string> posted;
    // Records the name of each notification the centre delivers, in the order they arrive.
    ObserverToken token = center.addObserver("", nullptr, [&](const Notification& n) { posted.push_back(n.name); });
    // Starts active, the default initial state, so the first step's becomeActive posts nothing.
    AppState appState(center);

    struct Step {
        const char* name;
        void (AppState::*move)();
        ApplicationState after;
        std::vector<std::string_view> notifications;
    };
    // Steps run in sequence on the same object, each starting where the previous one ended:
    // "resign" goes from Active to Inactive, so the next enterBackground posts only
    // did-enter-background, and terminate leaves Inactive as it is.
    const Step steps[] = {
        { "already active", &AppState::becomeActive, ApplicationState::Active, {} },
        { "active to background", &AppState::enterBackground, ApplicationState::Background,
            { kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification } },
        { "background again", &AppState::enterBackground, ApplicationState::Background, {} },
        { "resign while in background", &AppState::resignActive, ApplicationState::Background, {} },
        { "background to active", &AppState::becomeActive, ApplicationState::Active,
            { kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification } },
        { "resign", &AppState::resignActive, ApplicationState::Inactive, { kApplicationWillResignActiveNotification } },
        { "inactive to background", &AppState::enterBackground, ApplicationState::Background,
            { kApplicationDidEnterBackgroundNotification } },
        { "foreground", &AppState::enterForeground, ApplicationState::Inactive, { kApplicationWillEnterForegroundNotification } },
        { "terminate", &AppState::terminate, ApplicationState::Inactive, { kApplicationWillTerminateNotification } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared on each step so the comparison sees only that move's notifications.
        posted.clear();
        (appState.*step.move)();
        EXPECT_EQ(appState.state(), step.after);
        // The expected views are turned into strings so the two vectors compare element by
        // element.
        EXPECT_EQ(posted, std::vector<std::string>(step.notifications.begin(), step.notifications.end()));
    }
}

}
}
