#pragma once

// The general pasteboard, kept in this process: one item of representations by type ("text/plain"
// as UTF-8 and, when the writer has it, richer forms). There is no system clipboard behind it yet;
// copying and pasting work between the views of this process.
//
// Threading: any thread; guarded.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zephra {

class Pasteboard {
public:
    static Pasteboard& general();

    // Replaces the item with the representations, keyed by type.
    void setItem(std::map<std::string, std::string> representations);
    std::optional<std::string> valueForType(const std::string& type) const;
    std::optional<std::string> string() const { return valueForType("text/plain"); }
    // Incremented by every setItem().
    unsigned changeCount() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_item; // Guarded by m_lock.
    unsigned m_changeCount = 0; // Guarded by m_lock.
};

} // namespace zephra
