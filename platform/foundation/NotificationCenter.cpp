#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace zephra {

struct NotificationCenter::Observer {
    uint64_t id;
    std::string name;
    const void* object;
    // Read without the lock only by a post that counted itself in callsInFlight; moved out by the
    // remover once no call is in flight.
    Callback callback;
    bool removed = false; // Guarded by State::lock.
    int callsInFlight = 0; // Guarded by State::lock.

    bool matches(const Notification& notification) const
    {
        return (name.empty() || name == notification.name) && (!object || object == notification.object);
    }
};

struct NotificationCenter::State {
    mutable std::mutex lock;
    std::condition_variable callFinished;
    std::vector<std::shared_ptr<Observer>> observers; // Registration order. Guarded by lock.
    uint64_t nextId = 1; // Guarded by lock.
};

namespace {

// The observers whose callbacks run on this thread right now, innermost last. Lets removal tell
// its own thread's calls (which cannot finish while it waits) from other threads' calls.
thread_local std::vector<const void*> t_runningObservers;

// Counts one call of an observer as in flight for as long as it lives, so that a throwing callback
// still ends its call.
class CallScope {
public:
    CallScope(std::mutex& lock, std::condition_variable& callFinished, int& callsInFlight, const void* observer)
        : m_lock(lock)
        , m_callFinished(callFinished)
        , m_callsInFlight(callsInFlight)
    {
        t_runningObservers.push_back(observer);
    }
    ~CallScope()
    {
        t_runningObservers.pop_back();
        {
            std::lock_guard guard(m_lock);
            --m_callsInFlight;
        }
        m_callFinished.notify_all();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    std::mutex& m_lock;
    std::condition_variable& m_callFinished;
    int& m_callsInFlight;
};

} // namespace

ObserverToken::ObserverToken(std::weak_ptr<void> center, uint64_t id)
    : m_center(std::move(center))
    , m_id(id)
{
}

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : m_center(std::move(other.m_center))
    , m_id(std::exchange(other.m_id, 0))
{
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    if (this != &other) {
        reset();
        m_center = std::move(other.m_center);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ObserverToken::~ObserverToken()
{
    reset();
}

void ObserverToken::reset()
{
    uint64_t id = std::exchange(m_id, 0);
    auto center = std::exchange(m_center, {}).lock();
    if (id && center)
        NotificationCenter::removeObserver(*std::static_pointer_cast<NotificationCenter::State>(center), id);
}

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<State>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Leaked on purpose: observers in static objects may still remove themselves at exit.
    static NotificationCenter* s_center = new NotificationCenter;
    return *s_center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Callback callback)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->callback = std::move(callback);
    std::lock_guard guard(m_state->lock);
    observer->id = m_state->nextId++;
    m_state->observers.push_back(observer);
    return ObserverToken(m_state, observer->id);
}

void NotificationCenter::removeObserver(ObserverToken& token)
{
    token.reset();
}

void NotificationCenter::removeObserver(State& state, uint64_t id)
{
    Callback callback; // Destroyed after the lock is released: its captures may do anything.
    std::unique_lock guard(state.lock);
    auto found = std::find_if(state.observers.begin(), state.observers.end(), [&](auto& observer) { return observer->id == id; });
    if (found == state.observers.end())
        return;
    std::shared_ptr<Observer> observer = *found;
    state.observers.erase(found);
    observer->removed = true;

    auto ownCalls = std::count(t_runningObservers.begin(), t_runningObservers.end(), observer.get());
    state.callFinished.wait(guard, [&] { return observer->callsInFlight == ownCalls; });
    // A callback that removes itself is still running further up this thread's stack.
    if (ownCalls == 0)
        callback = std::move(observer->callback);
    guard.unlock();
}

void NotificationCenter::post(std::string name, const void* object, NotificationUserInfo userInfo)
{
    post(Notification { std::move(name), object, std::move(userInfo) });
}

void NotificationCenter::post(const Notification& notification)
{
    // Keeps the state alive even if a callback destroys this centre.
    std::shared_ptr<State> state = m_state;
    std::vector<std::shared_ptr<Observer>> snapshot;
    {
        std::lock_guard guard(state->lock);
        for (auto& observer : state->observers) {
            if (observer->matches(notification))
                snapshot.push_back(observer);
        }
    }
    for (auto& observer : snapshot) {
        {
            std::lock_guard guard(state->lock);
            if (observer->removed)
                continue;
            ++observer->callsInFlight;
        }
        CallScope scope(state->lock, state->callFinished, observer->callsInFlight, observer.get());
        observer->callback(notification);
    }
}

size_t NotificationCenter::observerCountForTesting() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->observers.size();
}

} // namespace zephra
