#pragma once

#include "platform/foundation/MemoryWarning.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zephra {

// Limits of a Cache; 0 means no limit.
struct CacheLimits {
    size_t totalCost = 0;
    size_t count = 0;
};

// Keeps values that can be made again, within a total-cost limit and a count limit. When an
// insertion (or a lowered limit) goes past a limit, the least recently used entries are evicted
// until both limits hold again. A value whose cost alone exceeds the cost limit is not stored (and
// any older value under its key is dropped), without evicting anything else. Looking a value up
// makes it the most recently used. Given a notification centre, the cache
// also empties itself when kApplicationDidReceiveMemoryWarningNotification is posted there.
//
// Values are copied out (use a shared pointer for large ones). Evicted and removed values are
// destroyed after the lock is released, on the thread that caused their removal.
// Threading: every method may be called from any thread.
template <typename Key, typename Value, typename Hash = std::hash<Key>, typename KeyEqual = std::equal_to<Key>>
class Cache {
public:
    explicit Cache(CacheLimits limits = {})
        : m_limits(limits)
    {
    }

    // center must outlive the cache, or the cache must be destroyed first.
    Cache(NotificationCenter& center, CacheLimits limits)
        : m_limits(limits)
        , m_memoryWarningObserver(center.addObserver(std::string(kApplicationDidReceiveMemoryWarningNotification), nullptr,
              [this](const Notification&) { removeAll(); }))
    {
    }

    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The value under key, now the most recently used, or nullopt.
    std::optional<Value> object(const Key& key)
    {
        std::lock_guard guard(m_lock);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->value;
    }

    // Stores value under key (replacing any value there) as the most recently used, then evicts
    // down to the limits.
    void setObject(const Key& key, Value value, size_t cost = 0)
    {
        // Declared before the guard, so the values it takes are destroyed after the unlock.
        std::vector<Entry> released;
        std::lock_guard guard(m_lock);
        if (m_limits.totalCost && cost > m_limits.totalCost) {
            removeLocked(key, released);
            return;
        }
        if (auto found = m_index.find(key); found != m_index.end()) {
            Entry& entry = *found->second;
            m_totalCost -= entry.cost;
            std::swap(entry.value, value); // The old value is destroyed when this function returns.
            entry.cost = cost;
            m_totalCost += cost;
            m_entries.splice(m_entries.begin(), m_entries, found->second);
        } else {
            m_entries.push_front(Entry { key, std::move(value), cost });
            m_index.emplace(key, m_entries.begin());
            m_totalCost += cost;
        }
        evictLocked(released);
    }

    // Whether there was a value under key.
    bool removeObject(const Key& key)
    {
        std::vector<Entry> released;
        std::lock_guard guard(m_lock);
        return removeLocked(key, released);
    }

    void removeAll()
    {
        std::list<Entry> released;
        std::lock_guard guard(m_lock);
        released.swap(m_entries);
        m_index.clear();
        m_totalCost = 0;
    }

    // Changes the limits, evicting at once when they are lower than what the cache holds.
    void setLimits(CacheLimits limits)
    {
        std::vector<Entry> released;
        std::lock_guard guard(m_lock);
        m_limits = limits;
        evictLocked(released);
    }

    CacheLimits limits() const
    {
        std::lock_guard guard(m_lock);
        return m_limits;
    }
    size_t totalCost() const
    {
        std::lock_guard guard(m_lock);
        return m_totalCost;
    }
    size_t count() const
    {
        std::lock_guard guard(m_lock);
        return m_index.size();
    }

private:
    struct Entry {
        Key key;
        Value value;
        size_t cost;
    };

    bool removeLocked(const Key& key, std::vector<Entry>& released)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        m_totalCost -= found->second->cost;
        released.push_back(std::move(*found->second));
        m_entries.erase(found->second);
        m_index.erase(found);
        return true;
    }

    // Moves least recently used entries to released until both limits hold.
    void evictLocked(std::vector<Entry>& released)
    {
        auto overLimit = [&] {
            return (m_limits.count && m_index.size() > m_limits.count) || (m_limits.totalCost && m_totalCost > m_limits.totalCost);
        };
        while (!m_entries.empty() && overLimit()) {
            Entry& last = m_entries.back();
            m_totalCost -= last.cost;
            m_index.erase(last.key);
            released.push_back(std::move(last));
            m_entries.pop_back();
        }
    }

    mutable std::mutex m_lock;
    CacheLimits m_limits; // Guarded by m_lock.
    std::list<Entry> m_entries; // Most recent first. Guarded by m_lock.
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash, KeyEqual> m_index; // Guarded by m_lock.
    size_t m_totalCost = 0; // Guarded by m_lock.
    // Last, so it is removed first on destruction: removal waits for a purge running on another
    // thread, so no callback touches a destroyed cache.
    ObserverToken m_memoryWarningObserver;
};

} // namespace zephra
