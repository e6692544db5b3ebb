#include "platform/dispatch/SerialQueue.h"

namespace zephra {

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, QualityOfService qualityOfService)
{
    return std::make_shared<SerialQueue>(Passkey {}, std::move(label), qualityOfService);
}

SerialQueue::SerialQueue(Passkey, std::string label, QualityOfService qualityOfService)
    : DispatchQueue(label)
    , m_thread(std::move(label), qualityOfService)
{
    m_thread.start();
}

SerialQueue::~SerialQueue()
{
    m_thread.stop();
    // Released from inside one of its own tasks, perhaps on another thread that the queue's thread
    // is waiting for in sync(): joining would deadlock, so the thread ends on its own.
    if (isCurrent())
        m_thread.detach();
    // Otherwise m_thread's destructor joins.
}

void SerialQueue::async(Task task)
{
    // Any thread.
    m_thread.runLoop()->perform([this, task = std::move(task)] { runInContext(task); });
}

void SerialQueue::runAndWait(Task task)
{
    // Any thread but the queue's own.
    submitAndWait(std::move(task), [this](Task wrapped) { m_thread.runLoop()->perform(std::move(wrapped)); });
}

void SerialQueue::stop()
{
    // Any thread.
    m_thread.stop();
    // From inside one of the queue's tasks, the thread ends once that task returns.
    if (isCurrent())
        return;
    std::lock_guard lock(m_stopLock);
    m_thread.join();
}

}
