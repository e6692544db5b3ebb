#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace zephra {

// Extra values a notification carries, by key. A value is any copyable type: a string, a number,
// or a shared pointer to an object the observers share.
using NotificationUserInfo = std::unordered_map<std::string, std::any>;

struct Notification {
    std::string name;
    // The object the notification is about, compared by identity only; never dereferenced here.
    const void* object = nullptr;
    NotificationUserInfo userInfo;

    // The user-info value under key if it holds a T, else nullptr.
    template <typename T>
    const T* userInfoValue(const std::string& key) const
    {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? nullptr : std::any_cast<T>(&found->second);
    }
};

class NotificationCenter;

// Keeps one observer registered. Destroying the token, calling reset() or assigning another token
// to it removes the observer, with the guarantee told at NotificationCenter::removeObserver.
// Threading: one token is used by one thread at a time (like any value); removal may happen on
// any thread.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken();

    // Removes the observer (if any and if its centre still exists) and leaves the token empty.
    void reset();
    // True until reset, moved from or default-constructed.
    bool isActive() const { return m_id != 0; }

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<void> center, uint64_t id);

    std::weak_ptr<void> m_center; // The centre's shared state; the token never keeps it alive.
    uint64_t m_id = 0;
};

// Delivers named notifications to the observers registered for them, synchronously on the
// posting thread.
//
// Delivery: post() takes a snapshot of the matching observers, in registration order, and calls
// them one after another without holding any lock, so a callback may post, add or remove
// observers. An observer added during a post is not called by that post. An exception thrown by a
// callback leaves post() and the remaining observers of that post are not called.
//
// Removal (token reset or destruction, or removeObserver): once it returns, the callback is never
// started again, including by a post in progress that has not reached it yet. It also waits until
// calls of that callback running on other threads have returned, so the callback may safely capture
// objects that die right after removal. The one exception is removal from inside that same
// callback (on the thread running it): that call is allowed to finish on its own. Two callbacks on
// two threads that each remove the other while both run would wait for each other; callers must
// not build that cycle.
//
// Threading: every method may be called from any thread. The default centre lives for the whole
// process; other centres are owned by their creator, and tokens may outlive them.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre on which the engine posts its notifications. Never destroyed.
    static NotificationCenter& defaultCenter();

    // Registers callback for notifications named name (an empty name matches every name) about
    // object (nullptr matches every object). The observer stays registered as long as the returned
    // token does.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object, Callback callback);

    // Same as token.reset().
    void removeObserver(ObserverToken& token);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, NotificationUserInfo userInfo = {});

    // Number of registered observers.
    size_t observerCountForTesting() const;

private:
    struct Observer;
    struct State;
    friend class ObserverToken;
    static void removeObserver(State& state, uint64_t id);

    std::shared_ptr<State> m_state;
};

} // namespace zephra
