/*
 * Provides the main queue, whose tasks go to the main run loop, and helpers that run inline when
 * already on it. async() wraps each task in runInContext. runAndWait() uses submitAndWait with the
 * run loop's perform as the submit step.
 */
#include "platform/dispatch/MainQueue.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

namespace zephra {

namespace {

class MainQueue final : public DispatchQueue {
public:
    MainQueue()
        : DispatchQueue("com.zephra.main-thread")
    {
    }

    void async(Task task) override
    {
        // Any thread.
        RunLoop::main()->perform([this, task = std::move(task)] { runInContext(task); });
    }

    // The main thread counts as current even outside any task, so the helpers run inline from
    // plain main-thread code.
    bool isCurrent() const override { return Thread::isMainThread() || DispatchQueue::isCurrent(); }

protected:
    void runAndWait(Task task) override
    {
        // Any thread but the main thread.
        submitAndWait(std::move(task), [](Task wrapped) { RunLoop::main()->perform(std::move(wrapped)); });
    }
};

}

std::shared_ptr<DispatchQueue> mainQueue()
{
    // Leaked on purpose, like the main run loop: other threads may post during static destruction.
    static auto const* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<MainQueue>());
    return *queue;
}

bool ZPRIsOnMainQueue()
{
    return mainQueue()->isCurrent();
}

void ZPRRunOnMainQueue(DispatchQueue::Task task)
{
    // Decided on the calling thread. Posting from the main thread would only delay the task.
    if (ZPRIsOnMainQueue())
        task();
    else
        mainQueue()->async(std::move(task));
}

void ZPRRunOnMainQueueSync(DispatchQueue::Task task)
{
    mainQueue()->sync(std::move(task));
}

}
