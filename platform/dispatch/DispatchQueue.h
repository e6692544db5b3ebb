#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

namespace zephra {

// A place to run tasks: a SerialQueue, the main queue (mainQueue()) or the global concurrent queue
// (globalQueue()).
//
// A queue is current when the calling code runs inside one of its tasks, and that carries through
// synchronous calls: inside a task that a task of queue A ran with B.sync(...), both A and B are
// current, whichever thread runs it. The main queue is also current anywhere on the main thread.
// sync() onto a current queue runs the task at once, inline, where a blocking wait would deadlock.
//
// Threading: every method from any thread. Owner: shared (std::shared_ptr); a task waiting in
// after() keeps its queue alive until it is handed over.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Task = std::function<void()>;

    virtual ~DispatchQueue();
    DispatchQueue(DispatchQueue const&) = delete;
    DispatchQueue& operator=(DispatchQueue const&) = delete;

    // The label given at creation, in full.
    const std::string& label() const { return m_label; }

    // Called from any thread.
    // Runs the task later, on the queue. An exception escaping it ends the process.
    virtual void async(Task) = 0;
    void post(Task task) { async(std::move(task)); }
    // Runs the task on the queue and returns once it has run, rethrowing what it threw. Runs it
    // inline when the queue is current. On a stopped queue the task is dropped unrun and sync()
    // returns.
    void sync(Task);
    // Runs the task on the queue (as async) once `delay` has passed on the steady clock.
    void after(std::chrono::nanoseconds delay, Task);
    virtual bool isCurrent() const;

protected:
    using Context = std::vector<DispatchQueue const*>;

    explicit DispatchQueue(std::string label);

    // Runs the task as part of this queue and waits for it; sync() calls it when not current.
    virtual void runAndWait(Task) = 0;

    // The queues that the calling code is inside of (the main queue included on the main thread).
    static Context currentContext();
    // Runs the task on the calling thread as a task of this queue, nested in `outer`: the queues of
    // `outer` and this queue are current while it runs.
    void runInContext(Task const&, Context outer = {}) const;
    // For queues whose tasks run on a thread of their own: hands `submit` a task that runs `task`
    // in the caller's context, then waits until it has run, or has been destroyed unrun because the
    // queue stopped. Rethrows what the task threw.
    void submitAndWait(Task task, std::function<void(Task)> const& submit) const;

private:
    const std::string m_label;
};

// Debug check that the caller runs on `queue`; ends the process with the caller's location if not.
// Compiled out when NDEBUG is defined.
void assertOn(DispatchQueue const& queue, std::source_location = std::source_location::current());

}
