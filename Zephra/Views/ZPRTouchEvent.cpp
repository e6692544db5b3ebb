/*
 * Holds one immutable touch event and decides how two queued moves merge. canCoalesce admits only
 * touchMove. coalesceWithEvent picks a survivor by comparing timestamps record by record, then
 * takes the union of both events' changed indexes and trims it to the survivor's record count.
 * arguments() turns the stored state into the array sent to the script, and description() formats
 * a short debugging line.
 */
#include "Zephra/Views/ZPRTouchEvent.h"

#include "Zephra/CoreModules/ZPRComponentEvent.h"

#include <algorithm>
#include <cstdio>

namespace zephra {

ZPRTouchEvent::ZPRTouchEvent(std::string eventName, int64_t viewTag, dynamic zephraTouches, std::vector<size_t> changedIndexes,
    uint16_t coalescingKey)
    : m_zephraTouches(std::move(zephraTouches))
    , m_changedIndexes(std::move(changedIndexes))
    , m_coalescingKey(coalescingKey)
    , m_eventName(std::move(eventName))
    , m_viewTag(viewTag)
{
}

bool ZPRTouchEvent::canCoalesce() const
{
    return m_eventName == "touchMove";
}

std::shared_ptr<ZPREvent> ZPRTouchEvent::coalesceWithEvent(const std::shared_ptr<ZPREvent>& newer)
{
    auto other = std::dynamic_pointer_cast<ZPRTouchEvent>(newer);
    if (!other)
        return newer;

    // The queued event survives only when every one of its records is newer than the other's.
    bool queuedIsNewer = m_zephraTouches.size() == other->m_zephraTouches.size();
    for (size_t i = 0; queuedIsNewer && i < m_zephraTouches.size(); ++i) {
        queuedIsNewer = m_zephraTouches[i].getDefault("timestamp", 0).asDouble()
            > other->m_zephraTouches[i].getDefault("timestamp", 0).asDouble();
    }
    const ZPRTouchEvent& survivor = queuedIsNewer ? *this : *other;

    // Every finger that moved in either event is changed in the merged one; the survivor's
    // records already hold the newest positions of all of them.
    std::vector<size_t> changed = m_changedIndexes;
    changed.insert(changed.end(), other->m_changedIndexes.begin(), other->m_changedIndexes.end());
    // Sorting then unique keeps each index once: [0] from the queued event and [1, 0] from the
    // newer one give [0, 1].
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Indexes past the survivor's records can only come from an event with more records, and are
    // dropped.
    std::erase_if(changed, [&survivor](size_t index) { return index >= survivor.m_zephraTouches.size(); });
    // If the newer event survives unchanged, it is returned itself rather than as a copy.
    if (changed == survivor.m_changedIndexes && !queuedIsNewer)
        return other;
    return std::make_shared<ZPRTouchEvent>(survivor.m_eventName, survivor.m_viewTag, survivor.m_zephraTouches, std::move(changed),
        survivor.m_coalescingKey);
}

dynamic ZPRTouchEvent::arguments() const
{
    dynamic changed = dynamic::array();
    for (size_t index : m_changedIndexes)
        changed.push_back(static_cast<int64_t>(index));
    return dynamic::array(ZPRNormalizeInputEventName(m_eventName), m_zephraTouches, std::move(changed));
}

std::string ZPRTouchEvent::description() const
{
    char text[160];
    // snprintf truncates to 159 characters, so a very long name is cut short but never overruns
    // the buffer.
    std::snprintf(text, sizeof text, "<ZPRTouchEvent: %p; name = %s; coalescing key = %hu>", static_cast<const void*>(this),
        m_eventName.c_str(), m_coalescingKey);
    return text;
}

} // namespace zephra
