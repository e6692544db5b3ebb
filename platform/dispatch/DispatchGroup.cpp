/*
 * Implements DispatchGroup over one shared State: the count, the parked notify tasks and a
 * condition variable. Every copy of a group shares that State. The last leave swaps the parked
 * tasks out and posts them after unlocking. async ties one enter to a GroupMembership whose single
 * leave comes once the task has run or been destroyed.
 */
#include "platform/dispatch/DispatchGroup.h"

#include "platform/runloop/Clock.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace zephra {

struct DispatchGroup::State {
    using Notification = std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Task>;

    std::mutex lock;
    std::condition_variable emptied;
    long count { 0 }; // Guarded by lock.
    std::vector<Notification> notifications; // Guarded by lock.

    void leave()
    {
        std::vector<Notification> due;
        {
            std::lock_guard guard(lock);
            if (count == 0) {
                std::fprintf(stderr, "DispatchGroup: leave() without a matching enter()\n");
                std::abort();
            }
            if (--count > 0)
                return;
            // The swap happens inside the lock, so a notify() racing with this leave either parks
            // before the swap and is posted here, or sees a zero count and posts itself; the
            // posting below then runs without the lock held.
            due.swap(notifications);
        }
        emptied.notify_all();
        for (auto& [queue, task] : due)
            queue->async(std::move(task));
    }
};

namespace {

// Leaves the group once: after the task has run, or when the task is destroyed unrun.
class GroupMembership {
public:
    explicit GroupMembership(std::shared_ptr<DispatchGroup> group)
        : m_group(std::move(group))
    {
    }
    ~GroupMembership() { end(); }
    GroupMembership(GroupMembership const&) = delete;
    GroupMembership& operator=(GroupMembership const&) = delete;

    void end()
    {
        // exchange clears m_group first, so end() after the task ran and again from the destructor
        // leaves only once.
        if (auto group = std::exchange(m_group, nullptr))
            group->leave();
    }

private:
    std::shared_ptr<DispatchGroup> m_group; // Touched only by whoever runs or drops the task.
};

}

DispatchGroup::DispatchGroup()
    : m_state(std::make_shared<State>())
{
}

void DispatchGroup::enter()
{
    std::lock_guard lock(m_state->lock);
    ++m_state->count;
}

void DispatchGroup::leave()
{
    m_state->leave();
}

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, DispatchQueue::Task task)
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->count > 0) {
            m_state->notifications.emplace_back(std::move(queue), std::move(task));
            return;
        }
    }
    queue->async(std::move(task));
}

bool DispatchGroup::wait(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(m_state->lock);
    auto const deadline = saturatingAdd(std::chrono::steady_clock::now(), timeout);
    auto const empty = [&] { return m_state->count == 0; };
    // When the deadline comes out as the largest time point, as it does for wait() with
    // nanoseconds::max(), this waits with no deadline and reports true.
    if (deadline == Clock::TimePoint::max()) {
        m_state->emptied.wait(lock, empty);
        return true;
    }
    return m_state->emptied.wait_until(lock, deadline, empty);
}

void DispatchGroup::wait()
{
    wait(std::chrono::nanoseconds::max());
}

void DispatchGroup::async(std::shared_ptr<DispatchQueue> queue, DispatchQueue::Task task)
{
    enter();
    // The membership holds its own copy of this group, which shares the State, so its leave still
    // lands if this object is gone by the time the task runs or is dropped.
    auto membership = std::make_shared<GroupMembership>(std::make_shared<DispatchGroup>(*this));
    queue->async([membership = std::move(membership), task = std::move(task)] {
        task();
        membership->end();
    });
}

}
