#include "Zephra/Modules/ZPRShadowQueue.h"

#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/runloop/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zephra {

namespace {

// Set only by the main thread, and only while it stands in for the parked shadow queue; read only
// where the reader is the main thread, so another thread never counts as the shadow queue.
std::atomic<bool> s_mainThreadIsShadowQueueProxy { false };

bool isMainThreadStandingIn()
{
    return Thread::isMainThread() && s_mainThreadIsShadowQueueProxy.load();
}

// Runs the block on the main thread while the shadow queue's thread waits in a task of its own, so
// shadow state is touched by one thread at a time.
void runOnMainThreadAsShadowQueueProxy(const std::function<void()>& block)
{
    auto parked = std::make_shared<DispatchSemaphore>(0);
    auto released = std::make_shared<DispatchSemaphore>(0);
    ZPRShadowQueue()->async([parked, released] {
        parked->signal();
        released->wait();
    });
    parked->wait();

    // The flag is cleared and the queue released even when the block throws.
    struct Release {
        DispatchSemaphore& released;
        ~Release()
        {
            s_mainThreadIsShadowQueueProxy = false;
            released.signal();
        }
    } release { *released };
    s_mainThreadIsShadowQueueProxy = true;
    block();
}

} // namespace

std::shared_ptr<DispatchQueue> ZPRShadowQueue()
{
    // The platform always has quality-of-service classes, so the queue gets the user-interactive
    // class rather than a high-priority target queue.
    static const std::shared_ptr<DispatchQueue> s_queue = SerialQueue::create("com.zephra.ShadowQueue", QualityOfService::UserInteractive);
    return s_queue;
}

bool ZPRIsShadowQueue()
{
    return ZPRShadowQueue()->isCurrent() || isMainThreadStandingIn();
}

void ZPRRunOnShadowQueue(std::function<void()> block)
{
    if (!block)
        return;
    if (ZPRIsShadowQueue())
        block();
    else
        ZPRShadowQueue()->async(std::move(block));
}

void ZPRRunOnShadowQueueSync(std::function<void()> block)
{
    if (!block)
        return;
    if (ZPRIsShadowQueue())
        block();
    else if (Thread::isMainThread())
        runOnMainThreadAsShadowQueueProxy(block);
    else
        ZPRShadowQueue()->sync(std::move(block));
}

void ZPRAssertShadowQueue([[maybe_unused]] std::source_location location)
{
#ifndef NDEBUG
    if (ZPRIsShadowQueue())
        return;
    std::fprintf(stderr, "%s:%u: %s: not on the shadow queue\n", location.file_name(), static_cast<unsigned>(location.line()),
        location.function_name());
    std::abort();
#endif
}

} // namespace zephra
