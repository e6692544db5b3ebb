#pragma once

#include "platform/runloop/Clock.h"
#include "platform/runloop/Timer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <vector>

namespace zephra {

// A per-thread loop of tasks (run in posting order) and timers. The thread sleeps on a condition
// variable until a task is posted, a timer falls due, a timer changes, a manual clock moves, or
// stop() is called: no polling. Each pass first fires the timers that are due, then runs the tasks
// that were posted before the pass began; tasks posted meanwhile wait for the next pass.
//
// A thread's loop is RunLoop::current(); the process's main thread has RunLoop::main(). The main
// loop can be pumped from outside (a window system's event loop): runOnce(0) drains what is due
// without blocking, nextDeadline() says when to call again, and setWakeHandler() installs a hook
// called whenever work is posted, so the pump can wake itself.
//
// Threading: perform, addTimer, stop, wake, setWakeHandler, nextDeadline and isCurrent from any
// thread; run, runUntil, runOnce and close only on the loop's own thread.
// Owner: shared (std::shared_ptr); the thread that runs it holds one reference.
class RunLoop : public std::enable_shared_from_this<RunLoop>, private ClockObserver {
    struct Passkey { };

public:
    using Task = std::function<void()>;
    enum class RunResult { Stopped,
        TimedOut };

    // The calling thread's loop, made on first use. On a Thread, the Thread's loop.
    static std::shared_ptr<RunLoop> current();
    // The loop of the process's main thread. Any thread.
    static std::shared_ptr<RunLoop> main();
    // A loop not yet bound to a thread: a Thread binds it, or a test drives it by hand.
    static std::shared_ptr<RunLoop> create();

    explicit RunLoop(Passkey);
    ~RunLoop() override;

    // Called from any thread.
    // Queues a task; false (and the task is destroyed here) once the loop is closed.
    bool perform(Task);
    // Schedules a timer on this loop. A timer belongs to one loop only: adding it to a second loop,
    // or to a closed one, invalidates it.
    void addTimer(std::shared_ptr<Timer>);
    // Makes the innermost run() or runUntil() in progress return after its current task or timer,
    // or the next one to start when none is running. runOnce() does not consume the request.
    void stop();
    // Wakes a waiting loop so that it re-evaluates its work, and calls the wake handler.
    void wake();
    // The handler runs on the posting thread, after the work is queued, with no lock held. It must
    // not block; an external pump uses it to wake its own event loop.
    void setWakeHandler(std::function<void()>);
    // The steady-clock instant at which there is work to do: now when tasks are queued or a timer
    // is due, else the earliest timer on a self-moving clock; nullopt when nothing is scheduled.
    std::optional<Clock::TimePoint> nextDeadline() const;
    // True on the thread whose loop this is.
    bool isCurrent() const;
    // How many tasks were ever queued with perform(). An observer that sees the loop with no work
    // at two moments can tell from it whether anything was queued (and run) in between.
    std::uint64_t postedTaskCount() const;

    // Called on the loop's own thread.
    // Runs until stop().
    void run();
    // Runs until stop() or the steady-clock deadline.
    RunResult runUntil(Clock::TimePoint deadline);
    // Waits up to `timeout` for due work (not at all when some is due), runs one pass, and says
    // whether anything ran. runOnce(0) never blocks. A stop request neither ends its wait nor is
    // consumed by it.
    bool runOnce(Clock::Duration timeout);
    // Refuses further work and destroys the pending tasks and timers here. A Thread calls it when
    // it ends, so that work queued for a dead thread is dropped on that thread.
    void close();

private:
    friend class Thread;

    enum class StopPolicy { Honour,
        Ignore };
    struct PendingTask {
        std::uint64_t sequence;
        Task task;
    };
    struct TimerScan {
        bool due { false };
        std::optional<Clock::TimePoint> steadyDeadline;
    };

    void clockDidAdvance() override { wake(); }

    // Binds this loop as RunLoop::current() of the calling thread.
    void bindToCurrentThread();
    RunResult runUntilImpl(std::optional<Clock::TimePoint> deadline);
    void waitForWork(std::optional<Clock::TimePoint> deadline, StopPolicy);
    bool runPass(StopPolicy);
    bool fireDueTimers();
    TimerScan scanTimersLocked() const;

    mutable std::mutex m_lock;
    std::condition_variable m_wakeCondition;
    std::deque<PendingTask> m_tasks; // Guarded by m_lock.
    std::uint64_t m_nextSequence { 0 }; // Guarded by m_lock.
    std::vector<std::shared_ptr<Timer>> m_timers; // Guarded by m_lock.
    std::uint64_t m_wakeGeneration { 0 }; // Guarded by m_lock.
    bool m_stopRequested { false }; // Guarded by m_lock.
    bool m_closed { false }; // Guarded by m_lock.
    std::shared_ptr<const std::function<void()>> m_wakeHandler; // Guarded by m_lock.
};

// Debug check that the caller runs on the loop's thread; ends the process with the caller's
// location if not. Compiled out when NDEBUG is defined.
void assertOn(RunLoop const&, std::source_location = std::source_location::current());

}
