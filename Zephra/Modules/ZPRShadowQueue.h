#pragma once

// The shadow queue: the one serial queue on which every UI manager keeps its shadow tree, runs its
// exported methods and lays out. Made on first use and never destroyed, shared by all bridges by
// design (a reload makes a new UI manager, not a new queue).
//
// The main thread may stand in for the shadow queue (ZPRRunOnShadowQueueSync): it parks the
// queue's thread, sets a process-wide proxy flag and runs the block itself. While the flag is set,
// code on the main thread counts as running on the shadow queue.
//
// Threading: every function here from any thread.

#include "platform/dispatch/DispatchQueue.h"

#include <functional>
#include <memory>
#include <source_location>

namespace zephra {

// The queue labelled "com.zephra.ShadowQueue", serial, of user-interactive quality of service.
std::shared_ptr<DispatchQueue> ZPRShadowQueue();

// True when the caller runs on the shadow queue, or is the main thread standing in for it.
bool ZPRIsShadowQueue();

// Runs the block at once when ZPRIsShadowQueue(), else queues it on the shadow queue.
void ZPRRunOnShadowQueue(std::function<void()> block);

// Runs the block at once when ZPRIsShadowQueue(). From the main thread otherwise, the main thread
// stands in for the parked shadow queue while it runs the block; from any other thread the block
// runs on the shadow queue and the caller waits. What the block throws reaches the caller.
void ZPRRunOnShadowQueueSync(std::function<void()> block);

// Debug check that the caller runs on the shadow queue (or stands in for it); ends the process
// with the caller's location if not. Compiled out when NDEBUG is defined.
void ZPRAssertShadowQueue(std::source_location = std::source_location::current());

} // namespace zephra
