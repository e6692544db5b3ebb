#pragma once

// Shared by the core's tests and benchmarks: a JavaScript thread of their own (a MessageQueueThread
// over a plain thread that records what its tasks throw), a native module that records its calls,
// and an instance callback that counts.

#include "ZephraCommon/cxxzephra/InstanceCallback.h"
#include "ZephraCommon/cxxzephra/MessageQueueThread.h"
#include "ZephraCommon/cxxzephra/NativeModule.h"
#include "dynamic/dynamic.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zephra::testing {

// The text of an exception with its nested causes, each after a blank line.
inline std::string describeException(const std::exception& exception)
{
    std::string text = exception.what();
    try {
        std::rethrow_if_nested(exception);
    } catch (const std::exception& nested) {
        text += "\n\n" + describeException(nested);
    } catch (...) {
    }
    return text;
}

// Runs tasks in posting order on a thread of its own; a task's exception is recorded, not fatal.
// Threading: every operation from any thread. Owner: shared; the destructor joins the thread.
class TestMessageThread final : public MessageQueueThread {
public:
    TestMessageThread()
        : m_thread([this] { run(); })
    {
    }

    ~TestMessageThread() override
    {
        {
            std::lock_guard lock(m_lock);
            m_shutdown = true;
            m_stopped = true;
            m_condition.notify_all();
        }
        m_thread.join();
    }

    void runOnQueue(std::function<void()>&& task) override
    {
        if (hasQuit())
            return;
        post([this, task = std::move(task)] {
            if (!hasQuit())
                guarded(task);
        });
    }

    void runOnQueueSync(std::function<void()>&& task) override
    {
        if (hasQuit())
            return;
        runSync([&] {
            if (!hasQuit())
                guarded(task);
        });
    }

    // Lets every task posted before it run or be skipped, then ends the thread's loop.
    void quitSynchronous() override
    {
        {
            std::lock_guard lock(m_lock);
            m_shutdown = true;
        }
        runSync([] {});
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_condition.notify_all();
    }

    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    bool hasQuit() const
    {
        std::lock_guard lock(m_lock);
        return m_shutdown;
    }

    // Waits until every task posted so far has run.
    void flush()
    {
        runOnQueueSync([] {});
    }

    std::vector<std::string> takeErrors()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_errors, {});
    }

private:
    void post(std::function<void()>&& task)
    {
        std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        m_tasks.push_back(std::move(task));
        m_condition.notify_all();
    }

    // Inline on the thread itself; elsewhere posted and waited for. Returns at once when the loop
    // has ended.
    void runSync(const std::function<void()>& task)
    {
        if (isCurrent()) {
            task();
            return;
        }
        std::mutex doneLock;
        std::condition_variable doneCondition;
        bool done = false;
        {
            std::lock_guard lock(m_lock);
            if (m_stopped)
                return;
            m_tasks.push_back([&] {
                task();
                std::lock_guard lock(doneLock);
                done = true;
                doneCondition.notify_all();
            });
            m_condition.notify_all();
        }
        std::unique_lock lock(doneLock);
        doneCondition.wait(lock, [&] { return done; });
    }

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_lock);
                m_condition.wait(lock, [&] { return m_stopped || !m_tasks.empty(); });
                if (m_stopped)
                    break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
        // Tasks left behind see the shutdown and skip their work; running them wakes anyone
        // waiting in runSync.
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(m_lock);
            left.swap(m_tasks);
        }
        for (auto& task : left)
            task();
    }

    void guarded(const std::function<void()>& task)
    {
        try {
            task();
        } catch (const std::exception& exception) {
            std::string text = describeException(exception);
            std::lock_guard lock(m_lock);
            m_errors.push_back(std::move(text));
        } catch (...) {
            std::lock_guard lock(m_lock);
            m_errors.push_back("non-std exception");
        }
    }

    mutable std::mutex m_lock;
    std::condition_variable m_condition;
    std::deque<std::function<void()>> m_tasks; // Guarded by m_lock.
    std::vector<std::string> m_errors; // Guarded by m_lock.
    bool m_shutdown = false; // Guarded by m_lock.
    bool m_stopped = false; // Guarded by m_lock.
    std::thread m_thread;
};

// A native module whose calls are recorded. Methods named "sync..." are synchronous and answer
// {"method": name, "arguments": arguments}; a synchronous method named "syncVoid" answers nothing
// and "syncThrow" throws std::runtime_error "sync method failed".
// Threading: called on the JavaScript thread; the record is read from any thread.
class RecordingModule final : public NativeModule {
public:
    struct Call {
        std::string module;
        unsigned int methodId;
        dynamic arguments;
        int callId;
    };
    struct Log {
        std::mutex lock;
        std::vector<Call> calls; // Guarded by lock.
        std::atomic<size_t> count { 0 };
        bool record = true; // Set before use; read only.
    };

    RecordingModule(std::string name, std::vector<MethodEntry> methods, dynamic constants, std::shared_ptr<Log> log)
        : m_name(std::move(name))
        , m_methods(std::move(methods))
        , m_constants(std::move(constants))
        , m_log(std::move(log))
    {
    }

    std::string name() override { return m_name; }
    std::string syncMethodName(unsigned int methodId) override { return methodId < m_methods.size() ? m_methods[methodId].name : std::string(); }
    std::vector<MethodEntry> methods() override { return m_methods; }
    dynamic getConstants() override { return m_constants; }

    void invoke(unsigned int methodId, dynamic&& arguments, int callId) override
    {
        m_log->count.fetch_add(1, std::memory_order_relaxed);
        if (!m_log->record)
            return;
        std::lock_guard lock(m_log->lock);
        m_log->calls.push_back(Call { m_name, methodId, std::move(arguments), callId });
    }

    std::optional<dynamic> invokeSync(unsigned int methodId, dynamic&& arguments) override
    {
        std::string method = syncMethodName(methodId);
        if (method == "syncVoid")
            return std::nullopt;
        if (method == "syncThrow")
            throw std::runtime_error("sync method failed");
        dynamic result = dynamic::object();
        result.insert("method", method);
        result.insert("arguments", std::move(arguments));
        return result;
    }

private:
    const std::string m_name;
    const std::vector<MethodEntry> m_methods;
    const dynamic m_constants;
    const std::shared_ptr<Log> m_log;
};

// Counts what the instance reports.
class CountingCallback final : public InstanceCallback {
public:
    void batchComplete() override { batches.fetch_add(1); }
    void pendingCallAdded() override { added.fetch_add(1); }
    void pendingCallDone() override { done.fetch_add(1); }

    std::atomic<int> batches { 0 };
    std::atomic<int> added { 0 };
    std::atomic<int> done { 0 };
};

} // namespace zephra::testing
