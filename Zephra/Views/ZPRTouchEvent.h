#pragma once

// A touch event for the script: "touchStart", "touchMove", "touchEnd" or "touchCancel" with the
// records of every finger down (copies taken when the event was made) and the indexes of the
// fingers that changed. It reaches "ZPREventEmitter" "receiveTouches" as [topTouch..., records,
// changed indexes]. Only moves coalesce: of two queued moves with the same key the one with the
// newer timestamps survives, carrying the changed indexes of both, so a finger that moved only in
// the dropped event is still reported as changed.
//
// Threading: made on the main queue, read from any thread; immutable.

#include "Zephra/CoreModules/ZPREvent.h"
#include "dynamic/dynamic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zephra {

class ZPRTouchEvent final : public ZPREvent {
public:
    ZPRTouchEvent(std::string eventName, int64_t viewTag, dynamic zephraTouches, std::vector<size_t> changedIndexes,
        uint16_t coalescingKey);

    int64_t viewTag() const override { return m_viewTag; }
    const std::string& eventName() const override { return m_eventName; }
    bool canCoalesce() const override;
    uint16_t coalescingKey() const override { return m_coalescingKey; }
    std::shared_ptr<ZPREvent> coalesceWithEvent(const std::shared_ptr<ZPREvent>& newer) override;
    // [normalised event name, touch records, changed indexes].
    dynamic arguments() const override;
    std::string_view moduleDotMethod() const override { return "ZPREventEmitter.receiveTouches"; }
    std::string description() const;

    const dynamic& zephraTouches() const { return m_zephraTouches; }
    const std::vector<size_t>& changedIndexes() const { return m_changedIndexes; }

private:
    const dynamic m_zephraTouches; // Array of records.
    const std::vector<size_t> m_changedIndexes;
    const uint16_t m_coalescingKey;
    const std::string m_eventName;
    const int64_t m_viewTag;
};

} // namespace zephra
