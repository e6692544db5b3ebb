#include "Zephra/CxxBridge/ZPRMessageThread.h"

#include "Zephra/CxxBridge/ZPRErrorConversion.h"

#include <latch>

namespace zephra {

std::shared_ptr<ZPRMessageThread> ZPRMessageThread::create(std::shared_ptr<RunLoop> runLoop, ErrorBlock errorBlock)
{
    return std::make_shared<ZPRMessageThread>(Passkey {}, std::move(runLoop), std::move(errorBlock));
}

ZPRMessageThread::ZPRMessageThread(Passkey, std::shared_ptr<RunLoop> runLoop, ErrorBlock errorBlock)
    : m_runLoop(std::move(runLoop))
    , m_errorBlock(std::move(errorBlock))
{
}

ZPRMessageThread::~ZPRMessageThread() = default;

void ZPRMessageThread::post(std::function<void()>&& task)
{
    // A closed loop destroys the task here; RunLoop::perform wakes the loop.
    m_runLoop->perform(std::move(task));
}

void ZPRMessageThread::runSync(const std::function<void()>& function)
{
    if (m_runLoop->isCurrent()) {
        function();
        return;
    }
    // The caller is released when the task has run, and also when it is destroyed unrun because
    // the loop ended (closed loops destroy what they hold): a sync call on a dead thread returns.
    auto done = std::make_shared<std::latch>(1);
    {
        std::shared_ptr<void> release(nullptr, [done](void*) { done->count_down(); });
        post([release, &function] { function(); });
    }
    done->wait();
}

void ZPRMessageThread::tryFunction(const std::function<void()>& function)
{
    if (auto error = ZPRRunCatchingErrors(function); error && m_errorBlock)
        m_errorBlock(*error);
}

void ZPRMessageThread::runOnQueue(std::function<void()>&& function)
{
    if (m_shutdown.load())
        return;
    auto shared = std::make_shared<std::function<void()>>(std::move(function));
    post([self = shared_from_this(), shared] {
        if (!self->m_shutdown.load())
            self->tryFunction(*shared);
    });
}

void ZPRMessageThread::runOnQueueSync(std::function<void()>&& function)
{
    if (m_shutdown.load())
        return;
    auto self = shared_from_this();
    runSync([self, &function] {
        if (!self->m_shutdown.load())
            self->tryFunction(function);
    });
}

void ZPRMessageThread::quitSynchronous()
{
    m_shutdown.store(true);
    runSync([] {});
    m_runLoop->stop();
}

} // namespace zephra
