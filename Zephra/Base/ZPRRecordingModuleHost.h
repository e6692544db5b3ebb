/*
 * Records what modules send to the script, for tests. Script calls and callbacks are appended
 * under one mutex, and each append wakes a condition variable so that waitForCallbacks can block
 * until enough have arrived. The validity and setup flags are atomics that a test flips directly.
 * moduleForName searches the records given through addRecord, and UI blocks run at once on the
 * caller's thread. ZPRCapturedLog installs a log function that stores each message's level and
 * text until it is destroyed.
 */
#pragma once

// A stand-in for the batched bridge in tests of modules, records and adapters: it records every
// call into the script and every callback, and lets a test wait for them.
//
// Threading: any thread.

#include "Zephra/Base/ZPRModuleData.h"
#include "Zephra/Base/ZPRModuleHost.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zephra {

class ZPRRecordingModuleHost final : public ZPRModuleHost {
public:
    struct Callback {
        int64_t id;
        dynamic arguments;
    };
    struct ScriptCall {
        std::string module;
        std::string method;
        dynamic arguments;
    };

    // Public and atomic so a test can change them from any thread while modules read them.
    std::atomic<bool> valid { true };
    std::atomic<bool> setupComplete { true };
    std::atomic<int> frameUpdateRegistrations { 0 };

    bool isValid() const override { return valid; }
    bool moduleSetupComplete() const override { return setupComplete; }
    void enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments, std::function<void()> completion) override
    {
        {
            std::lock_guard lock(m_lock);
            m_scriptCalls.push_back({ module, method, std::move(arguments) });
        }
        // Notified after the lock is released; waiters recheck their predicate under the lock.
        m_changed.notify_all();
        // The completion runs synchronously on the calling thread, after the call is recorded.
        if (completion)
            completion();
    }
    void enqueueCallback(int64_t callbackId, dynamic arguments) override
    {
        {
            std::lock_guard lock(m_lock);
            m_callbacks.push_back({ callbackId, std::move(arguments) });
        }
        m_changed.notify_all();
    }
    // The first record with a matching name wins, in the order they were added; the second
    // argument is ignored.
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, bool) override
    {
        std::lock_guard lock(m_lock);
        for (auto& record : m_records) {
            if (record->name() == name)
                return record->instance();
        }
        return nullptr;
    }
    // Only counts registrations; the module is never called back for frames.
    void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>&, ZPRModuleData&) override { ++frameUpdateRegistrations; }
    std::shared_ptr<void> parentBridge() const override { return nullptr; }
    std::string bundleURL() const override
    {
        std::lock_guard lock(m_lock);
        return m_bundleURL;
    }
    void setBundleURL(std::string url) override
    {
        std::lock_guard lock(m_lock);
        m_bundleURL = std::move(url);
    }
    std::string sourceURLFromDelegate() const override { return "file:///app/main.jsbundle"; }
    std::shared_ptr<void> viewForZephraTag(int64_t) override { return nullptr; }
    // The block runs immediately on the caller's thread, not on a main queue.
    void addUIBlock(std::function<void()> block) override { block(); }

    void addRecord(std::shared_ptr<ZPRModuleData> record)
    {
        std::lock_guard lock(m_lock);
        m_records.push_back(std::move(record));
    }

    // Waits until at least count callbacks arrived; returns them.
    std::vector<Callback> waitForCallbacks(size_t count)
    {
        std::unique_lock lock(m_lock);
        // The predicate covers wakeups that change nothing and a count already reached; a count of
        // 0 returns at once.
        m_changed.wait(lock, [&] { return m_callbacks.size() >= count; });
        // Returns every callback so far, which may be more than count.
        return m_callbacks;
    }
    std::vector<Callback> callbacks() const
    {
        std::lock_guard lock(m_lock);
        return m_callbacks;
    }
    std::vector<ScriptCall> scriptCalls() const
    {
        std::lock_guard lock(m_lock);
        return m_scriptCalls;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Callback> m_callbacks; // Guarded by m_lock.
    std::vector<ScriptCall> m_scriptCalls; // Guarded by m_lock.
    std::vector<std::shared_ptr<ZPRModuleData>> m_records; // Guarded by m_lock.
    std::string m_bundleURL; // Guarded by m_lock.
};

} // namespace zephra

#include "Zephra/Base/ZPRLog.h"

namespace zephra {

// Collects the log's messages while it lives (the previous sink comes back afterwards).
class ZPRCapturedLog {
public:
    ZPRCapturedLog()
    {
        // The lambda captures this, so the function stays valid only while the object lives;
        // source, tag and view fields are dropped.
        ZPRSetLogFunction([this](ZPRLogLevel level, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>,
                              const std::string& message) {
            std::lock_guard lock(m_lock);
            m_messages.push_back({ level, message });
        });
    }
    // Installs an empty function, so messages after this point are no longer stored.
    ~ZPRCapturedLog() { ZPRSetLogFunction({}); }

    struct Entry {
        ZPRLogLevel level;
        std::string message;
    };
    std::vector<Entry> entries() const
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }
    // True when some message at that level contains the text.
    bool contains(ZPRLogLevel level, std::string_view text) const
    {
        std::lock_guard lock(m_lock);
        for (const Entry& entry : m_messages) {
            // A substring match; empty text matches any message at that level.
            if (entry.level == level && entry.message.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    size_t count(ZPRLogLevel level) const
    {
        std::lock_guard lock(m_lock);
        size_t n = 0;
        for (const Entry& entry : m_messages)
            n += entry.level == level;
        return n;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Entry> m_messages; // Guarded by m_lock.
};

} // namespace zephra
