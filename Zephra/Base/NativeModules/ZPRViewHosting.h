#pragma once

// What the bridge needs of the module that owns the native views (the UI manager), so that the
// view registry handed to every module reaches the views without this folder depending on the
// UI manager's. The bridge finds the module by name and asks for this interface.
//
// Threading: as each operation states.

#include <cstdint>
#include <functional>
#include <memory>

namespace zephra {

class ZPRViewHosting {
public:
    virtual ~ZPRViewHosting() = default;
    // Main queue: the native view with that tag (a platform View), or null.
    virtual std::shared_ptr<void> hostedViewForZephraTag(int64_t zephraTag) = 0;
    // Any thread: runs the block on the main queue in the next mounting step.
    virtual void addHostedUIBlock(std::function<void()> block) = 0;
};

} // namespace zephra
