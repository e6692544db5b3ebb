#pragma once

#include <functional>

namespace zephra {

// A queue of work for the bridge core: the JavaScript thread (ZPRMessageThread) or a module's
// method queue (DispatchMessageQueueThread). The core never touches threads directly.
// Threading: every operation from any thread. Owner: shared (std::shared_ptr).
class MessageQueueThread {
public:
    virtual ~MessageQueueThread() = default;
    // Runs the function later on the queue, in order of submission.
    virtual void runOnQueue(std::function<void()>&&) = 0;
    // Runs the function on the queue and returns once it has run.
    virtual void runOnQueueSync(std::function<void()>&&) = 0;
    // Stops the queue: no further work runs after this returns.
    virtual void quitSynchronous() = 0;
};

} // namespace zephra
