#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/runloop/QualityOfService.h"

#include <memory>

namespace zephra {

// The global concurrent queue: tasks start in posting order on a small fixed pool of threads
// (between 2 and 4, after the number of cores) and may run at the same time. sync() runs the task
// on the caller's thread, so it never waits for a pool thread. Every quality-of-service class
// answers the same queue. Never destroyed. Any thread.
std::shared_ptr<DispatchQueue> globalQueue(QualityOfService = QualityOfService::Default);

}
