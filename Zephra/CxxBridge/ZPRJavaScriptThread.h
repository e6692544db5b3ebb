#pragma once

#include "Zephra/CxxBridge/ZPRMessageThread.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/runloop/Thread.h"

#include <functional>
#include <memory>
#include <mutex>

namespace zephra {

// The JavaScript thread of one bridge, with the bridge's operations on it: the thread named
// "com.zephra.JavaScript" runs its run loop until invalidated; ensureOnJavaScriptThread,
// tryAndHandleError and dispatchBlock route work to it, guarded, with failures going to the
// bridge's error handler; the first work scheduled on it makes its ZPRMessageThread.
//
// Threading: every method from any thread, except where noted. The error handler is called on the
// JavaScript thread. Owner: the bridge (shared, so that scheduled work can hold it weakly).
class ZPRJavaScriptThread final : public std::enable_shared_from_this<ZPRJavaScriptThread> {
    struct Passkey { };

public:
    static constexpr const char* kName = "com.zephra.JavaScript";
    using Block = std::function<void()>;
    // The bridge's handleError.
    using ErrorHandler = std::function<void(const Error&)>;

    // Creates and starts the thread; it sits in its run loop at once.
    static std::shared_ptr<ZPRJavaScriptThread> start(ErrorHandler handleError);
    ZPRJavaScriptThread(Passkey, ErrorHandler handleError);
    // Stops and joins the thread unless invalidate() has, or detaches when run on the thread.
    ~ZPRJavaScriptThread();

    bool isCurrent() const { return m_thread.isCurrent(); }
    const Thread& thread() const { return m_thread; }

    // Runs the block through tryAndHandleError: at once when called on the JavaScript thread,
    // otherwise scheduled there without waiting.
    void ensureOnJavaScriptThread(Block block);
    // Runs the block guarded; an error goes to the error handler.
    void tryAndHandleError(const Block& block);
    // Routes a module's work: the script-thread marker to ensureOnJavaScriptThread, another queue
    // to its async, a null queue drops the block.
    void dispatchBlock(Block block, const std::shared_ptr<DispatchQueue>& queue);

    // The thread's ZPRMessageThread: empty until the thread has made it, and after invalidation.
    std::shared_ptr<ZPRMessageThread> jsMessageThread() const;
    // Makes the ZPRMessageThread from the thread's run loop, with an error block that forwards to
    // the error handler; on the JavaScript thread, as the first work scheduled there.
    std::shared_ptr<ZPRMessageThread> ensureMessageThread();

    // The last step of invalidation: on the JavaScript thread, releases the message thread and
    // stops the run loop, so that the thread ends. Waits for the thread unless called on it.
    void invalidate();

private:
    static void runRunLoop();

    const ErrorHandler m_handleError;
    Thread m_thread;
    mutable std::mutex m_lock;
    std::shared_ptr<ZPRMessageThread> m_messageThread; // Guarded by m_lock.
};

} // namespace zephra
