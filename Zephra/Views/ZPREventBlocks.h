#pragma once

// The callables a view or shadow view holds for an event prop. Component data makes them when the
// script sets the prop; the view calls one with the event's body, and it reaches the script through
// the event dispatcher. Calling one after its view has gone does nothing.

#include "dynamic/dynamic.h"

#include <functional>
#include <memory>

namespace zephra {

using ZPRDirectEventBlock = std::function<void(const dynamic& body)>;
using ZPRBubblingEventBlock = std::function<void(const dynamic& body)>;
using ZPRCapturingEventBlock = std::function<void(const dynamic& body)>;

// An event block held by a view for a prop the script rarely sets: one pointer wide while unset
// (a view carries a dozen of them), the callable allocated only when the script sets the prop.
// Reads and calls like the block it holds.
class ZPREventSlot {
public:
    ZPREventSlot() = default;
    ZPREventSlot(ZPRDirectEventBlock block) { *this = std::move(block); }
    ZPREventSlot(const ZPREventSlot& other) { *this = other.block(); }
    ZPREventSlot(ZPREventSlot&&) noexcept = default;
    ZPREventSlot& operator=(const ZPREventSlot& other) { return *this = other.block(); }
    ZPREventSlot& operator=(ZPREventSlot&&) noexcept = default;

    ZPREventSlot& operator=(ZPRDirectEventBlock block)
    {
        if (!block)
            m_block.reset();
        else if (m_block)
            *m_block = std::move(block);
        else
            m_block = std::make_unique<ZPRDirectEventBlock>(std::move(block));
        return *this;
    }

    explicit operator bool() const { return m_block != nullptr; }
    // A copy of the block (empty while unset), for a caller that keeps it beyond the view.
    ZPRDirectEventBlock block() const { return m_block ? *m_block : ZPRDirectEventBlock(); }
    void operator()(const dynamic& body) const
    {
        if (m_block)
            (*m_block)(body);
    }

private:
    std::unique_ptr<ZPRDirectEventBlock> m_block;
};

} // namespace zephra
