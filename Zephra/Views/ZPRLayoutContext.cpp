#include "Zephra/Views/ZPRLayoutContext.h"

#include <cstdint>

namespace zephra {

size_t ZPRWeakShadowViewSet::slotFor(const ZPRShadowView* view) const
{
    // Fibonacci hashing of the address; shadow views are allocated far enough apart that the
    // low bits alone would crowd.
    const size_t mask = m_index.size() - 1;
    size_t slot = static_cast<size_t>((reinterpret_cast<uintptr_t>(view) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_index[slot].view && m_index[slot].view != view)
        slot = (slot + 1) & mask;
    return slot;
}

void ZPRWeakShadowViewSet::growIndex()
{
    std::vector<IndexSlot> old = std::move(m_index);
    m_index.assign(old.empty() ? 64 : old.size() * 2, IndexSlot {});
    for (const IndexSlot& entry : old) {
        if (entry.view)
            m_index[slotFor(entry.view)] = entry;
    }
}

void ZPRWeakShadowViewSet::add(const std::shared_ptr<ZPRShadowView>& view)
{
    if (!view)
        return;
    if ((m_members.size() + 1) * 2 > m_index.size())
        growIndex();
    IndexSlot& slot = m_index[slotFor(view.get())];
    if (!slot.view) {
        slot = { view.get(), m_members.size() };
        m_members.push_back(view);
        return;
    }
    // The address may belong to a view that has gone and whose memory was reused: the slot
    // then takes the new view.
    if (m_members[slot.member].expired())
        m_members[slot.member] = view;
}

bool ZPRWeakShadowViewSet::contains(const ZPRShadowView* view) const
{
    if (!view || m_index.empty())
        return false;
    const IndexSlot& slot = m_index[slotFor(view)];
    return slot.view && !m_members[slot.member].expired();
}

std::vector<std::shared_ptr<ZPRShadowView>> ZPRWeakShadowViewSet::allObjects() const
{
    std::vector<std::shared_ptr<ZPRShadowView>> result;
    result.reserve(m_members.size());
    for (const auto& member : m_members) {
        if (auto view = member.lock())
            result.push_back(std::move(view));
    }
    return result;
}

void ZPRWeakShadowViewSet::removeAll()
{
    m_members.clear();
    m_index.clear();
}

} // namespace zephra
