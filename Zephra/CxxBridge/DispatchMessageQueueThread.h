#pragma once

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "ZephraCommon/cxxzephra/MessageQueueThread.h"
#include "platform/dispatch/DispatchQueue.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace zephra {

// A MessageQueueThread over a module's method queue. The queue is asked for each time work is
// posted (a module's method queue may be set after the record is made); the source keeps the module
// record alive. Only runOnQueue is supported.
// Threading: any thread. Owner: shared.
class DispatchMessageQueueThread final : public MessageQueueThread {
public:
    using MethodQueueSource = std::function<std::shared_ptr<DispatchQueue>()>;

    explicit DispatchMessageQueueThread(MethodQueueSource methodQueue)
        : m_methodQueue(std::move(methodQueue))
    {
    }

    // Submits the function to the current method queue; without one, the function is dropped.
    // Nothing guards it: an exception escaping it is a fatal error, reported with its text.
    void runOnQueue(std::function<void()>&& function) override
    {
        std::shared_ptr<DispatchQueue> queue = m_methodQueue ? m_methodQueue() : nullptr;
        if (!queue)
            return;
        queue->async([function = std::move(function)] {
            try {
                function();
            } catch (const std::exception& exception) {
                ZPRFatal(ZPRErrorWithMessage(std::string("Unhandled exception on a module method queue: ") + exception.what()));
            } catch (...) {
                ZPRFatal(ZPRErrorWithMessage("Unhandled non-std exception on a module method queue"));
            }
        });
    }

    // Not supported: nothing in the engine calls them. A call is a fatal programming error.
    void runOnQueueSync(std::function<void()>&&) override { ZPRFatal(ZPRErrorWithMessage("Unsupported operation")); }
    void quitSynchronous() override { ZPRFatal(ZPRErrorWithMessage("Unsupported operation")); }

private:
    MethodQueueSource m_methodQueue;
};

} // namespace zephra
