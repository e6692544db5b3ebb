/*
 * Owns the JavaScript thread's run loop and routes work onto it. Blocks run there guarded, with
 * caught errors going to the handler. A ZPRMessageThread made lazily on the thread shares the same
 * loop and handler. Scheduled blocks and the message thread's error block hold the object weakly,
 * so queued work that outlives it does nothing. invalidate() ends the loop, which lets the thread
 * finish and be joined.
 */
#include "Zephra/CxxBridge/ZPRJavaScriptThread.h"

#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "Zephra/CxxBridge/ZPRErrorConversion.h"

namespace zephra {

std::shared_ptr<ZPRJavaScriptThread> ZPRJavaScriptThread::start(ErrorHandler handleError)
{
    // The object is made shared before the thread starts, so weak_from_this() works for anything
    // scheduled from then on.
    auto thread = std::make_shared<ZPRJavaScriptThread>(Passkey {}, std::move(handleError));
    thread->m_thread.start(&ZPRJavaScriptThread::runRunLoop);
    return thread;
}

ZPRJavaScriptThread::ZPRJavaScriptThread(Passkey, ErrorHandler handleError)
    : m_handleError(std::move(handleError))
    , m_thread(kName, QualityOfService::UserInteractive)
{
}

ZPRJavaScriptThread::~ZPRJavaScriptThread()
{
    m_thread.stop();
    // Thread's destructor joins, or detaches when this runs on the thread itself.
}

// The thread's entry: runs the run loop until it is stopped. A run loop here has no idle exit, so
// one run() lasts until stop().
void ZPRJavaScriptThread::runRunLoop()
{
    RunLoop::current()->run();
}

void ZPRJavaScriptThread::ensureOnJavaScriptThread(Block block)
{
    if (isCurrent()) {
        // On the thread itself the block runs at once, so a nested call completes before its
        // caller goes on.
        tryAndHandleError(block);
        return;
    }
    // The weak capture skips the block when the object has been destroyed before the block's turn.
    m_thread.runLoop()->perform([weakThis = weak_from_this(), block = std::move(block)] {
        if (auto self = weakThis.lock())
            self->tryAndHandleError(block);
    });
}

void ZPRJavaScriptThread::tryAndHandleError(const Block& block)
{
    if (auto error = ZPRRunCatchingErrors(block); error && m_handleError)
        m_handleError(*error);
}

void ZPRJavaScriptThread::dispatchBlock(Block block, const std::shared_ptr<DispatchQueue>& queue)
{
    // The script-thread marker is checked before the null test; a null queue drops the block
    // silently.
    if (ZPRIsScriptThreadQueue(queue))
        ensureOnJavaScriptThread(std::move(block));
    else if (queue)
        queue->async(std::move(block));
}

std::shared_ptr<ZPRMessageThread> ZPRJavaScriptThread::jsMessageThread() const
{
    std::lock_guard lock(m_lock);
    return m_messageThread;
}

std::shared_ptr<ZPRMessageThread> ZPRJavaScriptThread::ensureMessageThread()
{
    // It must run on the JavaScript thread, because the message thread is bound to
    // RunLoop::current().
    assertOn(*m_thread.runLoop());
    std::lock_guard lock(m_lock);
    if (!m_messageThread) {
        // The error block holds this object weakly: m_messageThread keeps the block alive, so a
        // strong capture would form a reference cycle.
        m_messageThread = ZPRMessageThread::create(RunLoop::current(), [weakThis = weak_from_this()](const Error& error) {
            if (auto self = weakThis.lock(); self && self->m_handleError)
                self->m_handleError(error);
        });
    }
    return m_messageThread;
}

void ZPRJavaScriptThread::invalidate()
{
    auto finish = [weakThis = weak_from_this()] {
        auto self = weakThis.lock();
        if (!self)
            return;
        std::shared_ptr<ZPRMessageThread> released;
        {
            std::lock_guard lock(self->m_lock);
            // The message thread is moved out under the lock and released when finish returns,
            // outside the lock; afterwards jsMessageThread() returns null.
            released = std::move(self->m_messageThread);
        }
        // Stopping the loop makes run() return in runRunLoop, which ends the thread.
        RunLoop::current()->stop();
    };
    if (isCurrent()) {
        finish();
        return;
    }
    m_thread.runLoop()->perform(std::move(finish));
    // Joining returns only after finish has stopped the loop on the thread.
    m_thread.join();
}

} // namespace zephra
