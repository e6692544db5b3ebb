#pragma once

// The runtime the executor uses: the engine's runtime behind a decorator that checks that no two
// threads are ever inside it at the same time.

#include "ZephraCommon/jsi/jsi/decorator.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace zephra::jsi {

// Enforces that one thread at a time is inside the runtime. Calls nest on the owning thread (a host
// function running inside a script call may use the runtime again); another thread entering while
// the owner is inside stops the process at once, as a programming error. A different thread may
// enter once the owner has left completely.
class ReentrancyCheck {
public:
    void before();
    void after();

    // For tests: the nesting depth as seen by the owning thread.
    uint32_t depthForTesting() const { return m_depth; }
    bool isOwnedForTesting() const { return m_owner.load() != std::thread::id(); }

private:
    [[noreturn]] static void failed(const char* what, std::thread::id owner);

    std::atomic<std::thread::id> m_owner {}; // The thread inside, or none.
    uint32_t m_depth = 0; // Read and written only by the owner.
};

// The engine's runtime with the reentrancy check around every operation. The debugger registration,
// when there is one, is removed before the inner runtime is released.
class DecoratedRuntime final : public WithRuntimeDecorator<ReentrancyCheck> {
public:
    struct DebuggerRegistration {
        int64_t token;
        std::function<void(int64_t token)> remove;
    };

    explicit DecoratedRuntime(std::shared_ptr<Runtime> runtime, std::optional<DebuggerRegistration> debugger = std::nullopt);
    ~DecoratedRuntime() override;

    const ReentrancyCheck& reentrancyCheckForTesting() const { return m_reentrancyCheck; }

private:
    // The decorator base is given references to these before they are built; it uses them only
    // when an operation runs.
    std::shared_ptr<Runtime> m_runtime;
    ReentrancyCheck m_reentrancyCheck;
    std::optional<DebuggerRegistration> m_debugger;
};

} // namespace zephra::jsi
