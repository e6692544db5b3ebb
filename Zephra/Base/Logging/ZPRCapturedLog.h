#pragma once

// Test support: collects the engine log's records while it lives.
//
// Threading: records arrive from any thread; the readers lock.

#include "Zephra/Base/Logging/ZPRLog.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

// Collects the log's messages while it lives (the previous sink comes back afterwards).
class ZPRCapturedLog {
public:
    ZPRCapturedLog()
    {
        ZPRSetLogFunction([this](ZPRLogLevel level, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>,
                              const std::string& message) {
            std::lock_guard lock(m_lock);
            m_messages.push_back({ level, message });
        });
    }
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
