/*
 * Tracks which queues the calling thread is inside through a thread-local stack, and builds
 * sync(), after() and the cross-thread wait on that stack. runInContext adds a queue to a copy of
 * a context and installs the copy through ContextScope while the task runs, so isCurrent() is a
 * search of that stack. submitAndWait records the caller's context, wraps the task in a SyncItem
 * that shares a SyncCall with the caller, hands the wrapper to the subclass's submit function, and
 * blocks until the wrapper runs or is destroyed unrun. after() arms a timer on one shared
 * background thread, and the timer posts the task with async() when it is due.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/runloop/Thread.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace zephra {

namespace {

// The queues whose tasks the calling thread is running, innermost last.
thread_local std::vector<DispatchQueue const*> t_context;

class ContextScope {
public:
    // Swaps the new context into t_context and keeps the old one, so nested scopes restore in
    // reverse order.
    explicit ContextScope(std::vector<DispatchQueue const*> context)
        : m_saved(std::exchange(t_context, std::move(context)))
    {
    }
    // Restoring in the destructor also happens when the task throws, so t_context never keeps a
    // queue whose task has ended.
    ~ContextScope() { t_context = std::move(m_saved); }
    ContextScope(ContextScope const&) = delete;
    ContextScope& operator=(ContextScope const&) = delete;

private:
    std::vector<DispatchQueue const*> m_saved;
};

// A synchronous call's hand-off between the waiting caller and the queue that runs it.
struct SyncCall {
    std::mutex lock;
    std::condition_variable finishedCondition;
    bool finished { false }; // Guarded by lock.
    std::exception_ptr error; // Guarded by lock.

    // Only the first call counts. For example, when the task throws, the wrapper finishes with the
    // exception, and the later finish(nullptr) from ~SyncItem returns here without clearing it.
    void finish(std::exception_ptr thrown)
    {
        std::lock_guard guard(lock);
        if (finished)
            return;
        finished = true;
        error = std::move(thrown);
        finishedCondition.notify_all();
    }
};

// Owns the caller's task while it is queued. Destroyed unrun (its queue stopped), it still
// releases the caller.
class SyncItem {
public:
    SyncItem(DispatchQueue::Task task, std::shared_ptr<SyncCall> call)
        : m_task(std::move(task))
        , m_call(std::move(call))
    {
    }
    // Runs whether or not the task ran. When the queue drops the wrapper unrun, this is the only
    // finish, and it wakes the caller with no error.
    ~SyncItem() { m_call->finish(nullptr); }
    SyncItem(SyncItem const&) = delete;
    SyncItem& operator=(SyncItem const&) = delete;

    DispatchQueue::Task& task() { return m_task; }
    SyncCall& call() { return *m_call; }

private:
    DispatchQueue::Task m_task;
    std::shared_ptr<SyncCall> m_call;
};

// Hands tasks of after() to their queues when due. Leaked on purpose, like the queues it serves.
Thread& afterThread()
{
    // A function-local static is initialised once even when several threads get here, so one timer
    // thread is created and started.
    static Thread* thread = [] {
        auto* thread = new Thread("com.zephra.dispatch.after");
        thread->start();
        return thread;
    }();
    return *thread;
}

}

DispatchQueue::DispatchQueue(std::string label)
    : m_label(std::move(label))
{
}

DispatchQueue::~DispatchQueue() = default;

bool DispatchQueue::isCurrent() const
{
    // Linear search over a stack that gains one entry per nested sync or task.
    return std::find(t_context.begin(), t_context.end(), this) != t_context.end();
}

void DispatchQueue::sync(Task task)
{
    // Any thread.
    if (isCurrent()) {
        // The queue is already on this call chain, so waiting for it to run the task would never
        // end. The queue is already in the context, so the task is not pushed again.
        task();
        return;
    }
    runAndWait(std::move(task));
}

void DispatchQueue::after(std::chrono::nanoseconds delay, Task task)
{
    // Any thread.
    if (delay <= std::chrono::nanoseconds::zero()) {
        // A delay of zero or less skips the timer thread.
        async(std::move(task));
        return;
    }
    // The captured shared_ptr keeps the queue alive until the timer hands the task over.
    // shared_from_this() needs the queue to be owned by a std::shared_ptr.
    auto timer = Timer::createAfter(delay, {}, [queue = shared_from_this(), task = std::move(task)](Timer&) mutable {
        queue->async(std::move(task));
    });
    afterThread().runLoop()->addTimer(std::move(timer));
}

DispatchQueue::Context DispatchQueue::currentContext()
{
    // Works on a copy. On the main thread the main queue goes first, as the outermost entry,
    // unless it is already there. For example, an empty stack on the main thread gives {main}.
    Context context = t_context;
    if (Thread::isMainThread()) {
        DispatchQueue const* main = mainQueue().get();
        if (std::find(context.begin(), context.end(), main) == context.end())
            context.insert(context.begin(), main);
    }
    return context;
}

void DispatchQueue::runInContext(Task const& task, Context outer) const
{
    // `outer` is taken by value, so this push leaves the caller's vector unchanged.
    outer.push_back(this);
    ContextScope scope(std::move(outer));
    task();
}

void DispatchQueue::submitAndWait(Task task, std::function<void(Task)> const& submit) const
{
    // The caller and the item share the SyncCall, so it lives until both sides are done. The item
    // is held by a shared_ptr so that the wrapping lambda can be copied into a std::function.
    auto call = std::make_shared<SyncCall>();
    auto item = std::make_shared<SyncItem>(std::move(task), call);
    // The context is read here, on the caller's thread. The task then sees the caller's queues as
    // current on the queue's thread, which lets a nested sync back onto one of them run inline.
    submit([this, item = std::move(item), outer = currentContext()] {
        std::exception_ptr error;
        try {
            runInContext(item->task(), outer);
        } catch (...) {
            error = std::current_exception();
        }
        // Whatever the task captured goes here, on the queue, before the caller resumes.
        item->task() = nullptr;
        item->call().finish(std::move(error));
    });
    std::unique_lock lock(call->lock);
    // The predicate covers spurious wakeups and a finish that came before this wait began.
    call->finishedCondition.wait(lock, [&] { return call->finished; });
    if (call->error)
        std::rethrow_exception(call->error);
}

void assertOn(DispatchQueue const& queue, std::source_location where)
{
#ifndef NDEBUG
    // In release builds the check is skipped entirely.
    if (queue.isCurrent())
        return;
    std::fprintf(stderr, "%s:%u: %s must run on queue \"%s\"\n", where.file_name(), unsigned(where.line()), where.function_name(), queue.label().c_str());
    std::abort();
#else
    (void)queue;
    (void)where;
#endif
}

}
