#pragma once

#include "platform/runloop/QualityOfService.h"
#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zephra {

// A named thread with its own run loop. The loop exists from construction, so work can be posted
// before start(); the thread binds it as RunLoop::current() and runs it until stop(). When the
// thread ends, its loop is closed: pending tasks are destroyed on the thread and later posts are
// dropped. The full label stays on the object; the OS name is cut to what Linux keeps (15 bytes,
// at a UTF-8 character boundary).
// Threading: start() by the owner; join(), detach() and the destructor by the owner or the thread
// itself (join() never on the thread; the destructor detaches there instead); the rest from any
// thread.
// Owner: one owner (std::unique_ptr); destroying a running thread stops and joins it.
class Thread {
public:
    static constexpr std::size_t kMaxOSNameBytes = 15;

    explicit Thread(std::string label, QualityOfService = QualityOfService::Default);
    ~Thread();
    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;

    // Runs the thread's run loop until stop(). Starting twice is a programming error.
    void start();
    // Runs `entry` with the run loop bound as RunLoop::current(); the thread ends when it returns.
    void start(std::function<void()> entry);
    // Asks the thread's run loop to stop (RunLoop::stop).
    void stop();
    // Waits until the thread has ended. Not on the thread itself.
    void join();
    // Lets the thread end on its own; this object no longer refers to it.
    void detach();

    const std::string& label() const { return m_label; }
    QualityOfService qualityOfService() const { return m_qualityOfService; }
    const std::shared_ptr<RunLoop>& runLoop() const { return m_runLoop; }
    bool isCurrent() const { return current() == this; }

    // The Thread running the caller, or null on threads not made by Thread (the main thread too).
    static Thread* current();
    // True on the process's main thread (the one whose id is the process id).
    static bool isMainThread();
    // The name the OS gets for a label: at most kMaxOSNameBytes bytes, never splitting a UTF-8
    // character.
    static std::string osName(std::string_view label);

private:
    const std::string m_label;
    const QualityOfService m_qualityOfService;
    const std::shared_ptr<RunLoop> m_runLoop;
    // What Thread::current() answers on the thread; emptied when the thread is detached, since
    // this object may then go before the thread ends.
    const std::shared_ptr<std::atomic<Thread*>> m_self;
    bool m_started { false }; // Touched by the owner only.
    std::thread m_thread;
};

}
