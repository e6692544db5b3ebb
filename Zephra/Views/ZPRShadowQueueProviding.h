#pragma once

// What view managers need of the module that owns the shadow tree: the queue that shadow views
// live on, which is also the queue view manager methods run on. The UI manager implements it;
// view managers find it among their bridge's modules, so every bridge has its own queue.
//
// Threading: shadowQueue() from any thread.

#include <memory>

namespace zephra {

class DispatchQueue;

class ZPRShadowQueueProviding {
public:
    virtual ~ZPRShadowQueueProviding() = default;
    virtual std::shared_ptr<DispatchQueue> shadowQueue() const = 0;
};

} // namespace zephra
