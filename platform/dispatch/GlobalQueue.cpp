#include "platform/dispatch/GlobalQueue.h"

#include "platform/runloop/Thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zephra {

namespace {

// Threading: any thread. Owner: leaked by globalQueue(); its threads run for the whole process.
class ConcurrentQueue final : public DispatchQueue {
public:
    ConcurrentQueue()
        : DispatchQueue("com.zephra.global")
    {
        unsigned const count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < count; ++i) {
            auto& thread = m_threads.emplace_back(std::make_unique<Thread>("com.zephra.global." + std::to_string(i)));
            thread->start([this] { work(); });
        }
    }

    void async(Task task) override
    {
        // Any thread.
        {
            std::lock_guard lock(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_available.notify_one();
    }

protected:
    void runAndWait(Task task) override
    {
        // Any thread: runs right here, as a task of this queue nested in the caller's.
        runInContext(task, currentContext());
    }

private:
    // On each pool thread, for the life of the process.
    [[noreturn]] void work()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_lock);
                m_available.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            runInContext(task);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_available;
    std::deque<Task> m_tasks; // Guarded by m_lock.
    std::vector<std::unique_ptr<Thread>> m_threads; // Written only by the constructor.
};

}

std::shared_ptr<DispatchQueue> globalQueue(QualityOfService)
{
    static auto const* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<ConcurrentQueue>());
    return *queue;
}

}
