/*
 * A process-wide pasteboard whose item and change count share one mutex, so every read and write
 * is a whole value.
 */
#include "platform/ui/Pasteboard.h"

namespace zephra {

Pasteboard& Pasteboard::general()
{
    // A function-local static, so every caller gets the same instance, created on first use with
    // thread-safe initialization.
    static Pasteboard s_general;
    return s_general;
}

void Pasteboard::setItem(std::map<std::string, std::string> representations)
{
    std::lock_guard lock(m_lock);
    m_item = std::move(representations);
    // Bumped even when the new item equals the old one.
    ++m_changeCount;
}

std::optional<std::string> Pasteboard::valueForType(const std::string& type) const
{
    std::lock_guard lock(m_lock);
    auto found = m_item.find(type);
    // Returns a copy made under the lock, so callers never hold a reference into the guarded map.
    return found == m_item.end() ? std::nullopt : std::optional(found->second);
}

unsigned Pasteboard::changeCount() const
{
    std::lock_guard lock(m_lock);
    return m_changeCount;
}

} // namespace zephra
