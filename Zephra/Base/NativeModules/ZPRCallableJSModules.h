#pragma once

// How a module calls a function of a named script module: through the bridge's
// enqueueJSCall, which queues the call until the script has loaded. Calls made after the bridge is
// gone are dropped silently.
//
// Threading: any thread.

#include "dynamic/dynamic.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zephra {

class ZPRModuleHost;

class ZPRCallableJSModules {
public:
    // A second route for calls when no bridge is set; nothing in the engine sets it.
    using MethodInvoker = std::function<void(const std::string& module, const std::string& method, const dynamic& arguments,
        std::function<void()> completion)>;

    void setBridge(std::weak_ptr<ZPRModuleHost> bridge);
    void setBridgelessJSModuleMethodInvoker(MethodInvoker invoker);

    void invokeModule(const std::string& module, const std::string& method, dynamic arguments, std::function<void()> completion = {});

private:
    mutable std::mutex m_lock;
    MethodInvoker m_bridgelessJSModuleMethodInvoker; // Guarded by m_lock.
    std::weak_ptr<ZPRModuleHost> m_bridge; // Guarded by m_lock.
    bool m_hasBridge = false; // Guarded by m_lock.
};

} // namespace zephra
