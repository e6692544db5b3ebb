#pragma once

// Animated changes of views: a block of view changes runs inside an animation; each animatable
// property it changes records how to move from the old value to the new one, and an animator
// moves them all together, frame by frame on a display link, along one timing curve or spring.
// The completion runs once, when every recorded change has arrived (finished) or one was taken
// over by a later animation of the same property (not finished).
//
// A view's setter of an animatable property asks ViewAnimator::recording() whether it runs
// inside an animation; if so it applies the new value to its model at once and records a step
// that sets what is shown to the value at a given progress (0 the start, 1 the end; springs may
// pass 1 on the way), starting from what is on screen when beginsFromCurrentState().
//
// Threading: main queue only (the animator's run loop), but for pendingAnimationCount().

#include "platform/runloop/Clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephra {

class DisplayLink;
class RunLoop;

// Numbers as the platform's keyboard notifications carry them.
enum class ViewAnimationCurve : int64_t {
    EaseInOut = 0,
    EaseIn = 1,
    EaseOut = 2,
    Linear = 3,
};

struct ViewAnimationOptions {
    // Seconds.
    double duration = 0.2;
    double delay = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
    // Start from what is on screen rather than from the old model value.
    bool beginFromCurrentState = false;
    // A damped spring in place of the curve: damping ratio (1 settles without overshoot) and the
    // initial velocity, in distances per duration.
    bool spring = false;
    double springDamping = 1;
    double initialSpringVelocity = 0;
};

// The progress at time fraction t (0 to 1) of an animation with these options.
double ViewAnimationProgress(const ViewAnimationOptions&, double t);

class ViewAnimator {
public:
    using Step = std::function<void(double progress)>;
    using Completion = std::function<void(bool finished)>;

    // The animator of the main thread's loop, on the steady clock.
    static ViewAnimator& main();
    // An animator whose frames come from a display link on `clock`, added to `runLoop`.
    ViewAnimator(std::shared_ptr<Clock> clock, std::shared_ptr<RunLoop> runLoop);
    ~ViewAnimator();
    ViewAnimator(const ViewAnimator&) = delete;
    ViewAnimator& operator=(const ViewAnimator&) = delete;

    // Runs `changes` now, recording the property changes it makes, and animates them.
    void animate(const ViewAnimationOptions&, const std::function<void()>& changes, Completion completion);

    // The animator recording changes on this thread, or null outside animate().
    static ViewAnimator* recording();
    bool beginsFromCurrentState() const;
    // Records one property change of `object` (by identity) under `key`; an animation already
    // running for the same object and key stops where it is and its animation ends unfinished.
    void addPropertyAnimation(const void* object, std::string key, Step step);
    // Stops every running change of `object` at its end value; their animations end unfinished.
    void removeAnimations(const void* object);

    // Animations (blocks given to animate()) whose completion has not run yet. Any thread.
    size_t pendingAnimationCount() const { return m_pendingCount.load(std::memory_order_acquire); }

private:
    struct Group;
    struct Track;
    void onFrame();
    void finishTrack(Track&, bool finished);
    void completeGroups();
    void updateLinkPaused();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<DisplayLink> m_link;
    std::vector<std::shared_ptr<Group>> m_groups;
    std::vector<Track> m_tracks;
    std::shared_ptr<Group> m_recordingGroup;
    // m_groups.size(), for readers on other threads.
    std::atomic<size_t> m_pendingCount { 0 };
};

} // namespace zephra
