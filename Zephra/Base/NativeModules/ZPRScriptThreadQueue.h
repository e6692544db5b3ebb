#pragma once

// The marker that stands where a module's method queue is expected and means "the JavaScript
// thread": a module that answers it from methodQueue() has its methods run inline on the script
// thread. It is compared by identity and never runs tasks itself.
//
// Threading: any thread.

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace zephra {

// The one marker of the process.
std::shared_ptr<DispatchQueue> ZPRScriptThreadQueue();
bool ZPRIsScriptThreadQueue(const std::shared_ptr<DispatchQueue>& queue);

} // namespace zephra
