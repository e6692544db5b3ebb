#include "Zephra/Views/ZPRLayoutContext.h"

namespace zephra {

void ZPRWeakShadowViewSet::add(const std::shared_ptr<ZPRShadowView>& view)
{
    if (!view)
        return;
    auto [found, inserted] = m_index.try_emplace(view.get(), m_members.size());
    if (inserted) {
        m_members.push_back(view);
        return;
    }
    // The address may belong to a view that has gone and whose memory was reused: the slot
    // then takes the new view.
    if (m_members[found->second].expired())
        m_members[found->second] = view;
}

bool ZPRWeakShadowViewSet::contains(const ZPRShadowView* view) const
{
    auto found = m_index.find(view);
    return found != m_index.end() && !m_members[found->second].expired();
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
