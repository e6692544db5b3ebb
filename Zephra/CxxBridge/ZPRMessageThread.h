#pragma once

#include "ZephraCommon/cxxzephra/MessageQueueThread.h"
#include "platform/foundation/Error.h"
#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zephra {

// The MessageQueueThread of the JavaScript thread: tasks run on that thread's run loop in posting
// order, each guarded so that an exception escaping it goes to the error block as an engine error
// (ZPRRunCatchingErrors) instead of ending the process.
//
// Synchronous work runs inline when called on the thread itself and blocks the caller elsewhere.
// After quitSynchronous, work is dropped: new work at once, queued work when its turn comes. A
// synchronous call on a loop that has already ended returns at once without running.
//
// Threading: every operation from any thread; the error block is called on the JavaScript thread.
// Owner: shared; every queued task holds a reference, so the object outlives its tasks.
class ZPRMessageThread final : public MessageQueueThread, public std::enable_shared_from_this<ZPRMessageThread> {
    struct Passkey { };

public:
    using ErrorBlock = std::function<void(const Error&)>;

    // Serves the given run loop, normally RunLoop::current() of the JavaScript thread.
    static std::shared_ptr<ZPRMessageThread> create(std::shared_ptr<RunLoop> runLoop, ErrorBlock errorBlock);
    ZPRMessageThread(Passkey, std::shared_ptr<RunLoop> runLoop, ErrorBlock errorBlock);
    ~ZPRMessageThread() override;

    void runOnQueue(std::function<void()>&&) override;
    void runOnQueueSync(std::function<void()>&&) override;
    // Sets the shutdown flag, lets every task posted before it be processed or skipped, then stops
    // the run loop.
    void quitSynchronous() override;

    const std::shared_ptr<RunLoop>& runLoop() const { return m_runLoop; }

private:
    void post(std::function<void()>&&);
    void runSync(const std::function<void()>&);
    void tryFunction(const std::function<void()>&);

    const std::shared_ptr<RunLoop> m_runLoop;
    const ErrorBlock m_errorBlock;
    std::atomic<bool> m_shutdown { false };
};

} // namespace zephra
