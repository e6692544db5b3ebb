#include "platform/runloop/RunLoop.h"

#include "platform/runloop/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zephra {

namespace {

// The calling thread's loop; empty until first asked for or until a Thread binds its own. When
// the thread ends, its loop is closed (the main loop excepted, which lives as long as the process),
// so that work posted to a dead thread is dropped instead of piling up.
struct ThreadLoop {
    std::shared_ptr<RunLoop> loop;
    ~ThreadLoop()
    {
        if (loop && loop != RunLoop::main())
            loop->close();
    }
};
thread_local ThreadLoop t_threadLoop;

Clock::TimePoint steadyNow()
{
    return std::chrono::steady_clock::now();
}

}

std::shared_ptr<RunLoop> RunLoop::create()
{
    return std::make_shared<RunLoop>(Passkey {});
}

std::shared_ptr<RunLoop> RunLoop::main()
{
    // Leaked on purpose: the main loop lives as long as the process, and other threads may post
    // to it during static destruction.
    static auto const* loop = new std::shared_ptr<RunLoop>(create());
    return *loop;
}

std::shared_ptr<RunLoop> RunLoop::current()
{
    if (!t_threadLoop.loop)
        t_threadLoop.loop = Thread::isMainThread() ? main() : create();
    return t_threadLoop.loop;
}

RunLoop::RunLoop(Passkey)
{
}

RunLoop::~RunLoop() = default;

void RunLoop::bindToCurrentThread()
{
    t_threadLoop.loop = shared_from_this();
}

bool RunLoop::isCurrent() const
{
    if (t_threadLoop.loop)
        return t_threadLoop.loop.get() == this;
    return Thread::isMainThread() && main().get() == this;
}

bool RunLoop::perform(Task task)
{
    // Any thread.
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return false;
        m_tasks.push_back({ m_nextSequence++, std::move(task) });
    }
    wake();
    return true;
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer)
{
    // Any thread.
    if (!timer->attach(weak_from_this())) {
        timer->invalidate();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        if (m_closed) {
            timer->invalidate();
            return;
        }
        m_timers.push_back(timer);
    }
    // Aliasing pointer: ClockObserver is a private base, which std::static_pointer_cast cannot see.
    std::weak_ptr<ClockObserver> observer = std::shared_ptr<ClockObserver>(shared_from_this(), static_cast<ClockObserver*>(this));
    timer->clock()->addObserver(std::move(observer));
    wake();
}

void RunLoop::stop()
{
    // Any thread.
    {
        std::lock_guard lock(m_lock);
        m_stopRequested = true;
    }
    wake();
}

void RunLoop::wake()
{
    // Any thread.
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard lock(m_lock);
        ++m_wakeGeneration;
        handler = m_wakeHandler;
        // Notified under the lock: once it is released, the woken thread may run the task that
        // drops the last reference to this loop, so nothing here may touch the loop after that.
        m_wakeCondition.notify_all();
    }
    if (handler && *handler)
        (*handler)();
}

void RunLoop::setWakeHandler(std::function<void()> handler)
{
    // Any thread.
    auto shared = std::make_shared<const std::function<void()>>(std::move(handler));
    std::lock_guard lock(m_lock);
    m_wakeHandler = std::move(shared);
}

std::optional<Clock::TimePoint> RunLoop::nextDeadline() const
{
    // Any thread.
    std::lock_guard lock(m_lock);
    if (!m_tasks.empty())
        return steadyNow();
    TimerScan const scan = scanTimersLocked();
    if (scan.due)
        return steadyNow();
    return scan.steadyDeadline;
}

std::uint64_t RunLoop::postedTaskCount() const
{
    // Any thread.
    std::lock_guard lock(m_lock);
    return m_nextSequence;
}

RunLoop::TimerScan RunLoop::scanTimersLocked() const
{
    TimerScan scan;
    for (auto const& timer : m_timers) {
        if (!timer->isValid())
            continue;
        Clock::TimePoint const fireDate = timer->fireDate();
        if (timer->clock()->now() >= fireDate) {
            scan.due = true;
            return scan;
        }
        if (auto deadline = timer->clock()->steadyDeadline(fireDate)) {
            if (!scan.steadyDeadline || *deadline < *scan.steadyDeadline)
                scan.steadyDeadline = deadline;
        }
    }
    return scan;
}

void RunLoop::run()
{
    // On the loop's own thread.
    runUntilImpl(std::nullopt);
}

RunLoop::RunResult RunLoop::runUntil(Clock::TimePoint deadline)
{
    // On the loop's own thread.
    return runUntilImpl(deadline);
}

RunLoop::RunResult RunLoop::runUntilImpl(std::optional<Clock::TimePoint> deadline)
{
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            if (m_stopRequested) {
                m_stopRequested = false;
                return RunResult::Stopped;
            }
        }
        if (deadline && steadyNow() >= *deadline)
            return RunResult::TimedOut;
        waitForWork(deadline, StopPolicy::Honour);
        runPass(StopPolicy::Honour);
    }
}

bool RunLoop::runOnce(Clock::Duration timeout)
{
    // On the loop's own thread.
    if (timeout > Clock::Duration::zero())
        waitForWork(saturatingAdd(steadyNow(), timeout), StopPolicy::Ignore);
    return runPass(StopPolicy::Ignore);
}

void RunLoop::waitForWork(std::optional<Clock::TimePoint> deadline, StopPolicy stopPolicy)
{
    std::unique_lock lock(m_lock);
    for (;;) {
        if ((stopPolicy == StopPolicy::Honour && m_stopRequested) || !m_tasks.empty())
            return;
        TimerScan const scan = scanTimersLocked();
        if (scan.due)
            return;
        std::optional<Clock::TimePoint> until = deadline;
        if (scan.steadyDeadline && (!until || *scan.steadyDeadline < *until))
            until = scan.steadyDeadline;
        if (until && steadyNow() >= *until)
            return;
        std::uint64_t const generation = m_wakeGeneration;
        auto const woken = [&] { return m_wakeGeneration != generation; };
        if (!until)
            m_wakeCondition.wait(lock, woken);
        else if (*until == Clock::TimePoint::max())
            m_wakeCondition.wait(lock, woken);
        else
            m_wakeCondition.wait_until(lock, *until, woken);
    }
}

bool RunLoop::runPass(StopPolicy stopPolicy)
{
    // Tasks posted after this point, including by the timers and tasks of this pass, wait for the
    // next pass, so that a task that re-posts itself cannot starve the timers.
    std::uint64_t limit;
    {
        std::lock_guard lock(m_lock);
        limit = m_nextSequence;
    }
    bool ran = fireDueTimers();
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_lock);
            if (stopPolicy == StopPolicy::Honour && m_stopRequested)
                break;
            // Popped one at a time: a task may run the loop again (a nested run), which must keep
            // the posting order.
            if (m_tasks.empty() || m_tasks.front().sequence >= limit)
                break;
            task = std::move(m_tasks.front().task);
            m_tasks.pop_front();
        }
        if (task)
            task();
        ran = true;
    }
    return ran;
}

bool RunLoop::fireDueTimers()
{
    std::vector<std::shared_ptr<Timer>> due;
    std::vector<std::shared_ptr<Timer>> dropped;
    {
        std::lock_guard lock(m_lock);
        auto const invalid = std::stable_partition(m_timers.begin(), m_timers.end(), [](auto const& timer) { return timer->isValid(); });
        dropped.assign(std::make_move_iterator(invalid), std::make_move_iterator(m_timers.end()));
        m_timers.erase(invalid, m_timers.end());
        for (auto const& timer : m_timers) {
            if (timer->isDue())
                due.push_back(timer);
        }
    }
    for (auto const& timer : dropped)
        timer->releaseCallback();

    std::stable_sort(due.begin(), due.end(), [](auto const& a, auto const& b) { return a->fireDate() < b->fireDate(); });
    bool fired = false;
    for (auto const& timer : due) {
        // An earlier callback may have invalidated this timer.
        if (!timer->isValid())
            continue;
        timer->fire();
        fired = true;
        if (!timer->isValid()) {
            {
                std::lock_guard lock(m_lock);
                std::erase(m_timers, timer);
            }
            timer->releaseCallback();
        }
    }
    return fired;
}

void assertOn(RunLoop const& loop, std::source_location where)
{
#ifndef NDEBUG
    if (loop.isCurrent())
        return;
    std::fprintf(stderr, "%s:%u: %s must run on its run loop's thread\n", where.file_name(), unsigned(where.line()), where.function_name());
    std::abort();
#else
    (void)loop;
    (void)where;
#endif
}

void RunLoop::close()
{
    // On the loop's own thread.
    std::deque<PendingTask> tasks;
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        tasks.swap(m_tasks);
        timers.swap(m_timers);
    }
    for (auto const& timer : timers) {
        timer->invalidate();
        timer->releaseCallback();
    }
    // The pending tasks are destroyed here, on the loop's thread, when `tasks` goes.
}

}
