#pragma once

// Collects the tasks one thread posts to queues during a short stretch of work (the native calls
// of one script batch, say) and posts them when the stretch ends: one task per queue, which runs
// that queue's tasks in the order they were given. Each queue sees the same tasks in the same
// order as with one post per task, at the cost of a wake-up per queue instead of one per task.
//
// Threading: a batch belongs to the thread that opens it; async() and flush() act on the calling
// thread's batch. Batches nest: the outermost one posts.

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace zephra {

class DispatchBatch {
public:
    DispatchBatch();
    ~DispatchBatch();
    DispatchBatch(const DispatchBatch&) = delete;
    DispatchBatch& operator=(const DispatchBatch&) = delete;

    // Collected while a batch is open on this thread; posted to the queue at once otherwise.
    static void async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Task task);
    // Posts what this thread's batch has collected so far; the batch stays open. Work that is about
    // to post to a queue in another way calls it first, so that it cannot overtake collected tasks.
    static void flush();
};

} // namespace zephra
