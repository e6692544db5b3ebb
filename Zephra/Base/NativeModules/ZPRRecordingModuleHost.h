#pragma once

// A stand-in for the batched bridge in tests of modules, records and adapters: it records every
// call into the script and every callback, and lets a test wait for them.
//
// Threading: any thread.

#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "platform/dispatch/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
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
        m_changed.notify_all();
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
    // Recorded as a "callTimers" script call with [timerId], and counted apart.
    void immediatelyCallTimer(double timerId) override
    {
        {
            std::lock_guard lock(m_lock);
            m_scriptCalls.push_back({ "JSTimers", "callTimers", dynamic::array(dynamic::array(timerId)) });
            m_immediateTimerIds.push_back(timerId);
        }
        m_changed.notify_all();
    }
    // The thread that made this host stands for the JavaScript thread: blocks for the script-thread
    // marker run at once there, and wait for runScriptThreadBlocks() when dispatched elsewhere.
    void dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>& queue) override
    {
        if (!queue)
            return;
        if (!ZPRIsScriptThreadQueue(queue)) {
            queue->async(std::move(block));
            return;
        }
        if (std::this_thread::get_id() == m_scriptThread) {
            block();
            return;
        }
        {
            std::lock_guard lock(m_lock);
            m_scriptThreadBlocks.push_back(std::move(block));
        }
        m_changed.notify_all();
    }
    bool isScriptThread() const override { return std::this_thread::get_id() == m_scriptThread; }
    // On the host's making thread: runs the blocks dispatched to the script thread from other
    // threads, in order, including those they dispatch; returns how many ran.
    size_t runScriptThreadBlocks()
    {
        size_t count = 0;
        while (true) {
            std::function<void()> block;
            {
                std::lock_guard lock(m_lock);
                if (m_scriptThreadBlocks.empty())
                    return count;
                block = std::move(m_scriptThreadBlocks.front());
                m_scriptThreadBlocks.pop_front();
            }
            block();
            ++count;
        }
    }
    size_t pendingScriptThreadBlocks() const
    {
        std::lock_guard lock(m_lock);
        return m_scriptThreadBlocks.size();
    }
    std::vector<double> immediateTimerIds() const
    {
        std::lock_guard lock(m_lock);
        return m_immediateTimerIds;
    }
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, ZPRModuleLookup) override
    {
        std::lock_guard lock(m_lock);
        for (auto& record : m_records) {
            if (record->name() == name)
                return record->instance();
        }
        return nullptr;
    }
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
        m_changed.wait(lock, [&] { return m_callbacks.size() >= count; });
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
    // Returns the script calls recorded so far and forgets them.
    std::vector<ScriptCall> takeScriptCalls()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_scriptCalls, {});
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Callback> m_callbacks; // Guarded by m_lock.
    std::vector<ScriptCall> m_scriptCalls; // Guarded by m_lock.
    std::vector<std::shared_ptr<ZPRModuleData>> m_records; // Guarded by m_lock.
    std::string m_bundleURL; // Guarded by m_lock.
    std::vector<double> m_immediateTimerIds; // Guarded by m_lock.
    std::deque<std::function<void()>> m_scriptThreadBlocks; // Guarded by m_lock.
    const std::thread::id m_scriptThread = std::this_thread::get_id();
};

} // namespace zephra
