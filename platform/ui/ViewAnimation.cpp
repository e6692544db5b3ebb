/*
 * Drives recorded property changes over time. animate() opens a Group with its options and start
 * time, makes this animator the thread's recorder while the change block runs, and then queues the
 * group; each addPropertyAnimation() call made meanwhile becomes a Track tied to that group. On
 * each display link frame, onFrame() turns elapsed time into a fraction, maps it through
 * ViewAnimationProgress() and calls every track's step. completeGroups() then retires groups with
 * no live tracks, or empty groups whose time is up, and runs their completions. The link is paused
 * whenever no group is pending.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/displaylink/DisplayLink.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zephra {
namespace {

// Set only inside animate() while its block runs and restored afterwards, so nested blocks see the
// innermost animator and every other thread sees its own value.
thread_local ViewAnimator* t_recording = nullptr;

// The y of a cubic Bezier timing curve from (0, 0) to (1, 1) at x = t.
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    // Bernstein form of one coordinate of the curve, with end values 0 and 1 and control values p1
    // and p2, at parameter s.
    auto coordinate = [](double p1, double p2, double s) {
        double inverse = 1 - s;
        return 3 * inverse * inverse * s * p1 + 3 * inverse * s * s * p2 + s * s * s;
    };
    // x(s) rises monotonically on [0, 1] for these curves: bisection always converges.
    double low = 0;
    double high = 1;
    // The first guess is s = t. After that each pass halves [low, high], so 60 passes narrow the
    // interval far below the 1e-9 tolerance.
    double s = t;
    for (int i = 0; i < 60; ++i) {
        double x = coordinate(x1, x2, s);
        if (std::abs(x - t) < 1e-9)
            break;
        if (x < t)
            low = s;
        else
            high = s;
        s = (low + high) / 2;
    }
    // The result is y at the parameter found. For ease-in-out at t = 0.5, x(0.5) is exactly 0.5,
    // so the first guess stands and y is 0.5.
    return coordinate(y1, y2, s);
}

// A damped spring from 0 to 1 over the duration: the envelope falls to a thousandth of the
// distance by its end. Velocity is in distances per duration.
double spring(double damping, double velocity, double t)
{
    constexpr double kSettle = 6.907755278982137; // ln(1000)
    // A damping at or below zero is raised to 0.01, which keeps the divisions below finite.
    double zeta = std::max(damping, 0.01);
    if (zeta < 1) {
        // With omega = ln(1000) / zeta, the decay rate zeta * omega equals ln(1000) for every
        // damping, so the envelope at t = 1 is exactly a thousandth.
        double omega = kSettle / zeta;
        double damped = omega * std::sqrt(1 - zeta * zeta);
        // b makes the derivative at t = 0 equal velocity while the value there is 0. For damping
        // 0.3 and no velocity, omega is about 23.0, the damped frequency about 22.0 and b about
        // -0.31.
        double b = (velocity - zeta * omega) / damped;
        return 1 + std::exp(-zeta * omega * t) * (-std::cos(damped * t) + b * std::sin(damped * t));
    }
    // Any damping of 1 or more takes this critically damped form. Its rate is a fixed multiple of
    // ln(1000), and it too starts at 0 with the given velocity.
    double omega = kSettle * 1.4;
    return 1 + std::exp(-omega * t) * (-1 + (velocity - omega) * t);
}

} // namespace

double ViewAnimationProgress(const ViewAnimationOptions& options, double t)
{
    // Written as !(t > 0) so that a NaN fraction, as well as zero and negatives, gives 0.
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    // The spring setting overrides the curve.
    if (options.spring)
        return spring(options.springDamping, options.initialSpringVelocity, t);
    switch (options.curve) {
    case ViewAnimationCurve::Linear:
        return t;
    case ViewAnimationCurve::EaseIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case ViewAnimationCurve::EaseOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case ViewAnimationCurve::EaseInOut:
        break;
    }
    // EaseInOut, and any value outside the enum, ends here on the ease-in-out curve.
    return cubicBezier(0.42, 0, 0.58, 1, t);
}

struct ViewAnimator::Group {
    ViewAnimationOptions options;
    Clock::TimePoint start;
    Completion completion;
    // trackCount counts tracks ever recorded and liveTracks those not yet done; the first tells an
    // empty group from one whose tracks have all ended.
    size_t trackCount = 0;
    size_t liveTracks = 0;
    // Starts true and is cleared when any of the group's tracks is stopped before its end.
    bool finished = true;

    Clock::TimePoint end() const
    {
        // A negative delay or duration counts as zero.
        auto seconds = [](double s) { return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(s, 0.0))); };
        return start + seconds(options.delay) + seconds(options.duration);
    }
};

struct ViewAnimator::Track {
    std::shared_ptr<Group> group;
    // Compared by address only.
    const void* object;
    std::string key;
    Step step;
    bool done = false;
};

ViewAnimator& ViewAnimator::main()
{
    // Made on the first call and never deleted.
    static ViewAnimator* animator = new ViewAnimator(Clock::steady(), RunLoop::main());
    return *animator;
}

ViewAnimator::ViewAnimator(std::shared_ptr<Clock> clock, std::shared_ptr<RunLoop> runLoop)
    : m_clock(std::move(clock))
{
    // The frame callback holds a raw this; the link starts paused until a group is queued.
    m_link = DisplayLink::create([this](DisplayLink&) { onFrame(); }, m_clock);
    m_link->setPaused(true);
    m_link->addToRunLoop(runLoop);
}

ViewAnimator::~ViewAnimator()
{
    m_link->invalidate();
}

ViewAnimator* ViewAnimator::recording()
{
    return t_recording;
}

bool ViewAnimator::beginsFromCurrentState() const
{
    return m_recordingGroup && m_recordingGroup->options.beginFromCurrentState;
}

void ViewAnimator::animate(const ViewAnimationOptions& options, const std::function<void()>& changes, Completion completion)
{
    auto group = std::make_shared<Group>();
    group->options = options;
    // The clock is read before the block runs, so delay and duration count from this call.
    group->start = m_clock->now();
    group->completion = std::move(completion);

    // Animations may nest; each records into its own group.
    std::shared_ptr<Group> outerGroup = std::exchange(m_recordingGroup, group);
    ViewAnimator* outerRecorder = std::exchange(t_recording, this);
    if (changes)
        changes();
    t_recording = outerRecorder;
    m_recordingGroup = std::move(outerGroup);

    // Queued only after the block has run, so a nested group lands ahead of the group that
    // contains it.
    m_groups.push_back(std::move(group));
    updateLinkPaused();
}

void ViewAnimator::addPropertyAnimation(const void* object, std::string key, Step step)
{
    if (!step)
        return;
    // Outside any animation, the step jumps straight to its end value.
    if (!m_recordingGroup) {
        step(1);
        return;
    }
    // A running track for the same object and key is stopped where its last step left it, with no
    // final step, and its group is marked unfinished. That group completes at the next
    // completeGroups().
    for (Track& track : m_tracks) {
        if (!track.done && track.object == object && track.key == key)
            finishTrack(track, false);
    }
    std::erase_if(m_tracks, [](const Track& track) { return track.done; });
    m_recordingGroup->trackCount++;
    m_recordingGroup->liveTracks++;
    // Step 0 shows the start value at once, before the first frame.
    step(0);
    m_tracks.push_back({ m_recordingGroup, object, std::move(key), std::move(step) });
}

void ViewAnimator::removeAnimations(const void* object)
{
    for (Track& track : m_tracks) {
        // Unlike a takeover, each removed track is first stepped to its end.
        if (!track.done && track.object == object) {
            track.step(1);
            finishTrack(track, false);
        }
    }
    std::erase_if(m_tracks, [](const Track& track) { return track.done; });
    // Completions of groups left without live tracks run before this returns.
    completeGroups();
}

void ViewAnimator::finishTrack(Track& track, bool finished)
{
    track.done = true;
    track.group->liveTracks--;
    if (!finished)
        track.group->finished = false;
}

void ViewAnimator::onFrame()
{
    Clock::TimePoint now = m_clock->now();
    for (Track& track : m_tracks) {
        const Group& group = *track.group;
        double duration = group.options.duration;
        std::chrono::duration<double> elapsed = now - group.start;
        // The fraction of the duration past the delay: duration 0.2 and delay 0.1 at 0.15 s
        // elapsed give t = 0.25. With no duration, t jumps from 0 to 1 once the delay has passed.
        double t = duration > 0 ? (elapsed.count() - group.options.delay) / duration : (elapsed.count() >= group.options.delay ? 1 : 0);
        // Still in its delay, so the step is skipped and the value from step(0) stays.
        if (t < 0)
            continue;
        // The last frame steps to exactly 1, although springs may pass 1 at earlier fractions.
        if (t >= 1) {
            track.step(1);
            finishTrack(track, true);
            continue;
        }
        track.step(ViewAnimationProgress(group.options, t));
    }
    // Done tracks are erased only after the loop, so nothing is removed while it is being
    // iterated.
    std::erase_if(m_tracks, [](const Track& track) { return track.done; });
    completeGroups();
}

void ViewAnimator::completeGroups()
{
    Clock::TimePoint now = m_clock->now();
    std::vector<std::shared_ptr<Group>> ended;
    std::erase_if(m_groups, [&](const std::shared_ptr<Group>& group) {
        // A group that recorded nothing still takes its time before it completes.
        bool done = group->trackCount > 0 ? group->liveTracks == 0 : now >= group->end();
        if (done)
            ended.push_back(group);
        return done;
    });
    // The link state and pending count are updated before completions run, so a completion that
    // calls animate() leaves the link running.
    updateLinkPaused();
    // Completions run last: they may start new animations.
    for (const auto& group : ended) {
        if (group->completion)
            group->completion(group->finished);
    }
}

void ViewAnimator::updateLinkPaused()
{
    // Release pairs with the acquire in pendingAnimationCount() for readers on other threads.
    m_pendingCount.store(m_groups.size(), std::memory_order_release);
    m_link->setPaused(m_groups.empty());
}

} // namespace zephra
