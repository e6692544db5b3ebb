#pragma once

#include "platform/dispatch/DispatchQueue.h"

#include <chrono>
#include <memory>

namespace zephra {

// Counts work in flight: enter() before each piece, leave() after it. When the count falls to
// zero, every task given to notify() is posted to its queue; no thread waits for that. wait()
// blocks until the count is zero. Copies share one group.
// Threading: every method from any thread. leave() without a matching enter() is a programming
// error and ends the process.
class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    void leave();
    // Posts the task to the queue once the group is empty: now when it already is.
    void notify(std::shared_ptr<DispatchQueue>, DispatchQueue::Task);
    // Blocks until the group is empty; false when `timeout` passed first.
    bool wait(std::chrono::nanoseconds timeout);
    void wait();
    // Posts the task to the queue as a member of the group: enter() now, leave() once the task has
    // run, or been dropped unrun by a stopped queue.
    void async(std::shared_ptr<DispatchQueue>, DispatchQueue::Task);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
