#pragma once

// The recognizer on each view that hosts a script-rendered tree (a root content view). It watches
// every touch that begins inside that view without taking it from the views underneath, keeps a
// record per finger (target tag, identifier, page and view locations, timestamp, force), and sends
// "touchStart", "touchMove", "touchEnd" and "touchCancel" through the event dispatcher, which
// merges a run of moves while the script is busy.
//
// A touch is tracked when it begins on a tagged, interaction-enabled view (or below one); its
// identifier is the smallest free number in the usual 1, 2, 3... sequence, so a new finger never
// shares an identifier with a finger still down.
//
// Threading: main queue only. Ownership: the view it is attached to; the event dispatcher is held
// weakly (events are dropped once it is gone).

#include "dynamic/dynamic.h"
#include "platform/ui/GestureRecognizer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zephra {

class ZPRBatchedBridge;
class ZPREventDispatcher;

class ZPRTouchHandler final : public GestureRecognizer {
public:
    // A handler sending to dispatcher (which may be null: touches are tracked and nothing is sent).
    static std::shared_ptr<ZPRTouchHandler> make(std::weak_ptr<ZPREventDispatcher> dispatcher);
    // A handler sending to the bridge's event dispatcher.
    static std::shared_ptr<ZPRTouchHandler> makeForBridge(ZPRBatchedBridge* bridge);

    explicit ZPRTouchHandler(std::weak_ptr<ZPREventDispatcher> dispatcher);

    void attachToView(View& view);
    void detachFromView(View& view);
    // Ends the tracking: every tracked touch is reported as "touchCancel".
    void cancel();

    // GestureRecognizer.
    void touchesBegan(const TouchSet&, const TouchEvent&) override;
    void touchesMoved(const TouchSet&, const TouchEvent&) override;
    void touchesEnded(const TouchSet&, const TouchEvent&) override;
    void touchesCancelled(const TouchSet&, const TouchEvent&) override;
    void reset() override;
    bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
    bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const override;

    // The records of the tracked touches, in the order they began.
    const std::vector<dynamic>& zephraTouchesForTesting() const { return m_zephraTouches; }
    uint16_t coalescingKeyForTesting() const { return m_coalescingKey; }
    void setCoalescingKeyForTesting(uint16_t key) { m_coalescingKey = key; }

    // The identifier for a new touch given the records' identifiers in tracking order: the last
    // one plus 1 (modulo 11), moved past every identifier still in use.
    static int64_t nextIdentifier(const std::vector<int64_t>& identifiersInUse);

private:
    void recordNewTouches(const TouchSet& touches);
    void updateZephraTouchAtIndex(size_t index);
    void updateAndSendTouches(const TouchSet& touches, const char* eventName);
    void stopTrackingTouches(const TouchSet& touches);
    void findCachedRootView();
    void updateStateAfterEnd(const TouchEvent& event, GestureRecognizerState finalState);
    int64_t viewTag() const;

    std::weak_ptr<ZPREventDispatcher> m_eventDispatcher;
    std::vector<std::shared_ptr<Touch>> m_nativeTouches;
    std::vector<dynamic> m_zephraTouches;
    std::vector<std::weak_ptr<View>> m_touchViews;
    std::weak_ptr<View> m_cachedRootView;
    uint16_t m_coalescingKey = 0;
};

} // namespace zephra
