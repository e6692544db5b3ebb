#pragma once

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace zephra {

// The main queue: its tasks run on the main thread's run loop (RunLoop::main()), in posting order,
// whenever that loop runs: from the headless host's own loop, or from a window system's pump that
// calls runOnce(0). It is current anywhere on the main thread, and inside tasks that main-thread
// code ran synchronously on other queues. sync() from another thread waits until the main thread
// runs its loop. Never destroyed. Any thread.
std::shared_ptr<DispatchQueue> mainQueue();

// True when the caller is on the main queue (see mainQueue()).
bool ZPRIsOnMainQueue();
// Runs the task now when on the main queue, else posts it to the main queue.
void ZPRRunOnMainQueue(DispatchQueue::Task);
// Runs the task now when on the main queue, else runs it on the main queue and waits for it.
void ZPRRunOnMainQueueSync(DispatchQueue::Task);

}
