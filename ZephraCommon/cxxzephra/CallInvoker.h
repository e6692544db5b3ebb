#pragma once

#include <functional>

namespace zephra {

// Runs work on some thread for someone who must not touch that thread directly: the script call
// invoker runs it on the JavaScript thread, a native call invoker on a module's queue.
// Threading: any thread. Owner: shared.
class CallInvoker {
public:
    virtual ~CallInvoker() = default;
    // Runs the function later, in order of submission.
    virtual void invokeAsync(std::function<void()>&& function) = 0;
    // Runs the function and returns once it has run.
    virtual void invokeSync(std::function<void()>&& function) = 0;
};

} // namespace zephra
