#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/runloop/QualityOfService.h"
#include "platform/runloop/Thread.h"

#include <mutex>

namespace zephra {

// Runs tasks one at a time, in posting order, on a thread of its own (named after the label, cut
// to what Linux keeps; the full label stays on the queue). A thread per queue rather than a pool:
// a task blocked in sync() on another queue then never starves unrelated queues.
// Stopping (stop() or destruction): the task in progress finishes, pending tasks are destroyed
// unrun on the queue's thread, and tasks posted later are dropped.
// Threading: every method from any thread. Owner: shared (std::shared_ptr).
class SerialQueue final : public DispatchQueue {
    struct Passkey { };

public:
    static std::shared_ptr<SerialQueue> create(std::string label, QualityOfService = QualityOfService::Default);

    SerialQueue(Passkey, std::string label, QualityOfService);
    // Stops the queue; waits for its thread unless destroyed by the queue's own task.
    ~SerialQueue() override;

    void async(Task) override;
    // Stops the queue as described above. Waits for the queue's thread to end, unless called from
    // a task of this queue (the thread ends once that task returns).
    void stop();

    QualityOfService qualityOfService() const { return m_thread.qualityOfService(); }

protected:
    void runAndWait(Task) override;

private:
    std::mutex m_stopLock; // Serialises stop() callers around joining the thread.
    Thread m_thread;
};

}
