#include "platform/runloop/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

namespace zephra {

namespace {

thread_local std::shared_ptr<std::atomic<Thread*>> t_currentThread;

bool isUTF8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}

Thread::Thread(std::string label, QualityOfService qualityOfService)
    : m_label(std::move(label))
    , m_qualityOfService(qualityOfService)
    , m_runLoop(RunLoop::create())
    , m_self(std::make_shared<std::atomic<Thread*>>(this))
{
}

Thread::~Thread()
{
    if (!m_thread.joinable())
        return;
    stop();
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Destroyed by its own work: the thread finishes on its own and must not see this object.
        detach();
        return;
    }
    m_thread.join();
}

void Thread::start()
{
    start([loop = m_runLoop] { loop->run(); });
}

void Thread::start(std::function<void()> entry)
{
    if (m_started) {
        std::fprintf(stderr, "Thread \"%s\" started twice\n", m_label.c_str());
        std::abort();
    }
    m_started = true;
    // The lambda holds what it needs by value: a thread destroyed from its own work is detached
    // and outlives this object.
    m_thread = std::thread([self = m_self, loop = m_runLoop, osName = osName(m_label), entry = std::move(entry)] {
        pthread_setname_np(pthread_self(), osName.c_str());
        t_currentThread = self;
        loop->bindToCurrentThread();
        entry();
        loop->close();
        t_currentThread = nullptr;
    });
}

void Thread::stop()
{
    m_runLoop->stop();
}

void Thread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void Thread::detach()
{
    if (!m_thread.joinable())
        return;
    m_self->store(nullptr);
    m_thread.detach();
}

Thread* Thread::current()
{
    return t_currentThread ? t_currentThread->load() : nullptr;
}

bool Thread::isMainThread()
{
    static pid_t const processId = getpid();
    thread_local bool const isMain = gettid() == processId;
    return isMain;
}

std::string Thread::osName(std::string_view label)
{
    if (label.size() <= kMaxOSNameBytes)
        return std::string(label);
    std::size_t length = kMaxOSNameBytes;
    // Back up to the first byte of the character that would be cut.
    while (length > 0 && isUTF8Continuation(label[length]))
        --length;
    return std::string(label.substr(0, length));
}

}
