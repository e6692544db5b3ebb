/*
 * Turns platform touches on a hosted view into script touch events, acting as a gesture recognizer
 * that never holds touches back. Three parallel vectors (platform touches, script records and
 * target views) stay aligned by index. A begin records each new touch against the nearest tagged,
 * interactive view and gives it a small identifier. Every phase refreshes the records of the
 * touches it names and sends a ZPRTouchEvent with copies of all records. An end or cancel drops
 * those touches only after its event is sent. reset() reports whatever is still tracked as
 * cancelled and clears all state.
 */
#include "Zephra/Views/ZPRTouchHandler.h"

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/Views/ZPRTouchEvent.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace zephra {

namespace {

constexpr const char* kTouchStart = "touchStart";
constexpr const char* kTouchMove = "touchMove";
constexpr const char* kTouchEnd = "touchEnd";
constexpr const char* kTouchCancel = "touchCancel";

// Identifiers run 1, 2, ... 10, 0 and round again.
constexpr int64_t kIdentifierModulus = 11;

// Logs the field's name and substitutes 0, so the script never receives NaN or infinity as a
// position.
double finiteOrZero(double value, const char* name)
{
    if (std::isfinite(value))
        return value;
    ZPRLogWarn("The value `%s` equals NaN or INF and will be replaced by `0`.", name);
    return 0;
}

// No warning is logged. A zero maximum force yields 0: 3/0 is infinite and 0/0 is NaN, and both
// become 0.
double finiteQuotient(double numerator, double denominator)
{
    double quotient = numerator / denominator;
    return std::isfinite(quotient) ? quotient : 0;
}

} // namespace

std::shared_ptr<ZPRTouchHandler> ZPRTouchHandler::make(std::weak_ptr<ZPREventDispatcher> dispatcher)
{
    return std::make_shared<ZPRTouchHandler>(std::move(dispatcher));
}

// A null bridge, or a module that is not an event dispatcher, leaves the dispatcher empty; touches
// are then tracked but every send is dropped.
std::shared_ptr<ZPRTouchHandler> ZPRTouchHandler::makeForBridge(ZPRBatchedBridge* bridge)
{
    std::shared_ptr<ZPREventDispatcher> dispatcher;
    if (bridge)
        dispatcher = std::dynamic_pointer_cast<ZPREventDispatcher>(bridge->moduleForClass(ZPRModuleClassOf<ZPREventDispatcher>()));
    return make(dispatcher);
}

ZPRTouchHandler::ZPRTouchHandler(std::weak_ptr<ZPREventDispatcher> dispatcher)
    : m_eventDispatcher(std::move(dispatcher))
{
    // The views under the touches receive them as if the handler were not there.
    setCancelsTouchesInView(false);
    setDelaysTouchesBegan(false);
    setDelaysTouchesEnded(false);
}

void ZPRTouchHandler::attachToView(View& view)
{
    assertOn(*mainQueue());
    // shared_from_this needs the handler to be owned by a shared_ptr, as make() ensures; the view
    // receives a strong reference.
    view.addGestureRecognizer(std::static_pointer_cast<ZPRTouchHandler>(shared_from_this()));
}

void ZPRTouchHandler::detachFromView(View& view)
{
    assertOn(*mainQueue());
    view.removeGestureRecognizer(*this);
}

void ZPRTouchHandler::cancel()
{
    assertOn(*mainQueue());
    // Turning the recognizer off ends its tracking; reset() reports the touches as cancelled.
    setEnabled(false);
    setEnabled(true);
}

int64_t ZPRTouchHandler::nextIdentifier(const std::vector<int64_t>& identifiersInUse)
{
    // The candidate is one past the last record's identifier, wrapped by the modulus: a last
    // identifier of 10 gives 0 and 3 gives 4. The walk then steps the candidate past equal
    // identifiers until it meets a larger one.
    int64_t identifier = ((identifiersInUse.empty() ? 0 : identifiersInUse.back()) + 1) % kIdentifierModulus;
    for (int64_t inUse : identifiersInUse) {
        if (inUse == identifier)
            ++identifier;
        else if (inUse > identifier)
            break;
    }
    // The walk above follows the records in tracking order and can land on an identifier that a
    // later record holds (records 6, 5, 4 give 5). The script keys its per-finger state by
    // identifier, so take the next one that no finger down holds.
    while (std::find(identifiersInUse.begin(), identifiersInUse.end(), identifier) != identifiersInUse.end())
        ++identifier;
    // For records 6, 5, 4 the check lifts the walk's 5 past 5 and 6 to 7.
    return identifier;
}

int64_t ZPRTouchHandler::viewTag() const
{
    std::shared_ptr<View> host = view();
    // 0 when there is no host view or the host has no tag.
    return host ? zephraTag(*host).value_or(0) : 0;
}

void ZPRTouchHandler::findCachedRootView()
{
    std::shared_ptr<View> current = view();
    // Stops at the first root view, or at the topmost ancestor if none is a root; with no host
    // view the cached root is empty.
    while (current) {
        std::shared_ptr<View> parent = current->superview();
        if (!parent || isZephraRootView(*current))
            break;
        current = parent;
    }
    m_cachedRootView = current;
}

void ZPRTouchHandler::recordNewTouches(const TouchSet& touches)
{
    for (const auto& touch : touches) {
        // The nearest tagged view that takes touches, from the view the touch hit upwards.
        std::shared_ptr<View> targetView = touch->view();
        // Touches with no such ancestor, or no tag at the point, are never recorded, so their
        // later phases find no index and send nothing.
        while (targetView && !(zephraTag(*targetView) && targetView->isUserInteractionEnabled()))
            targetView = targetView->superview();
        if (!targetView)
            continue;
        std::optional<int64_t> targetTag = zephraTagAtPoint(*targetView, touch->locationInView(targetView.get()));
        if (!targetTag)
            continue;

        std::vector<int64_t> identifiers;
        identifiers.reserve(m_zephraTouches.size());
        // Identifiers are gathered again for each touch, so fingers landing together get distinct
        // identifiers.
        for (const dynamic& record : m_zephraTouches)
            identifiers.push_back(record["identifier"].asInt());
        dynamic record = dynamic::object("target", *targetTag);
        record.insert("identifier", nextIdentifier(identifiers));

        // All three vectors grow together so one index names the same touch in each.
        m_touchViews.push_back(targetView);
        m_nativeTouches.push_back(touch);
        m_zephraTouches.push_back(std::move(record));
    }
}

void ZPRTouchHandler::updateZephraTouchAtIndex(size_t index)
{
    const Touch& touch = *m_nativeTouches[index];
    dynamic& record = m_zephraTouches[index];
    std::shared_ptr<View> root = m_cachedRootView.lock();
    std::shared_ptr<View> targetView = m_touchViews[index].lock();
    // Page coordinates are relative to the cached root; location falls back to the page point when
    // the target view is gone.
    CGPoint page = touch.locationInView(root.get());
    CGPoint location = targetView ? touch.locationInView(targetView.get()) : page;
    record["pageX"] = finiteOrZero(page.x, "touchEvent.pageX");
    record["pageY"] = finiteOrZero(page.y, "touchEvent.pageY");
    record["locationX"] = finiteOrZero(location.x, "touchEvent.locationX");
    record["locationY"] = finiteOrZero(location.y, "touchEvent.locationY");
    // Coalescing compares these scaled timestamps to choose the newer event.
    record["timestamp"] = touch.timestamp() * 1000;
    // No input device of this platform reports force on a finger: only a stylus carries force
    // and altitude.
    if (touch.type() == TouchType::Stylus) {
        record["force"] = finiteQuotient(touch.force(), touch.maximumPossibleForce());
        double altitude = touch.altitudeAngle();
        record["altitudeAngle"] = std::isfinite(altitude) ? altitude : 0;
    }
}

void ZPRTouchHandler::updateAndSendTouches(const TouchSet& touches, const char* eventName)
{
    std::vector<size_t> changedIndexes;
    for (const auto& touch : touches) {
        auto found = std::find(m_nativeTouches.begin(), m_nativeTouches.end(), touch);
        if (found == m_nativeTouches.end())
            continue;
        size_t index = static_cast<size_t>(found - m_nativeTouches.begin());
        updateZephraTouchAtIndex(index);
        changedIndexes.push_back(index);
    }
    // Nothing is sent when none of the named touches is tracked.
    if (changedIndexes.empty())
        return;

    // The records are copied, so later edits to m_zephraTouches leave the sent event as it was.
    dynamic records = dynamic::array();
    for (const dynamic& record : m_zephraTouches)
        records.push_back(record);

    // A start, end or cancel moves the key on before and after itself, so only uninterrupted
    // runs of moves share a key and may merge.
    const bool isMove = std::string_view(eventName) == kTouchMove;
    // Example: with key 4, moves use 4; a start is sent with 5 and leaves the key at 6, so later
    // moves use 6 and cannot merge with the moves before the start.
    if (!isMove)
        ++m_coalescingKey;
    auto event = std::make_shared<ZPRTouchEvent>(eventName, viewTag(), std::move(records), std::move(changedIndexes), m_coalescingKey);
    if (!isMove)
        ++m_coalescingKey;
    // The event is dropped when the dispatcher is gone.
    if (std::shared_ptr<ZPREventDispatcher> dispatcher = m_eventDispatcher.lock())
        dispatcher->sendEvent(event);
}

void ZPRTouchHandler::stopTrackingTouches(const TouchSet& touches)
{
    for (const auto& touch : touches) {
        auto found = std::find(m_nativeTouches.begin(), m_nativeTouches.end(), touch);
        if (found == m_nativeTouches.end())
            continue;
        size_t index = static_cast<size_t>(found - m_nativeTouches.begin());
        // The same index is erased from all three vectors and later indexes shift down by one;
        // sent events keep their own copies.
        m_nativeTouches.erase(found);
        m_zephraTouches.erase(m_zephraTouches.begin() + static_cast<std::ptrdiff_t>(index));
        m_touchViews.erase(m_touchViews.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void ZPRTouchHandler::touchesBegan(const TouchSet& touches, const TouchEvent& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    // The root is looked up again on every begin, not once per handler.
    findCachedRootView();
    // Recording comes before sending so the new touches are found by index and appear in the start
    // event.
    recordNewTouches(touches);
    updateAndSendTouches(touches, kTouchStart);
    // The first finger moves Possible to Began; further fingers while still Began report Changed.
    if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Began);
    else if (state() == GestureRecognizerState::Began)
        setState(GestureRecognizerState::Changed);
}

void ZPRTouchHandler::touchesMoved(const TouchSet& touches, const TouchEvent& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    updateAndSendTouches(touches, kTouchMove);
    setState(GestureRecognizerState::Changed);
}

void ZPRTouchHandler::touchesEnded(const TouchSet& touches, const TouchEvent& event)
{
    GestureRecognizer::touchesEnded(touches, event);
    // Sending before stopTrackingTouches matters: the ending touches must still be tracked to be
    // found, and their final positions go into the event.
    updateAndSendTouches(touches, kTouchEnd);
    updateStateAfterEnd(event, GestureRecognizerState::Ended);
    stopTrackingTouches(touches);
}

void ZPRTouchHandler::touchesCancelled(const TouchSet& touches, const TouchEvent& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
    updateAndSendTouches(touches, kTouchCancel);
    updateStateAfterEnd(event, GestureRecognizerState::Cancelled);
    stopTrackingTouches(touches);
}

void ZPRTouchHandler::updateStateAfterEnd(const TouchEvent& event, GestureRecognizerState finalState)
{
    bool anyDown = false;
    bool anyActive = false;
    // All touches of the event count, tracked or not. With none down the final state is set; with
    // one beginning or moving it is Changed; with only stationary ones left the state stays as it
    // was.
    for (const auto& touch : event.allTouches()) {
        TouchPhase phase = touch->phase();
        anyDown |= phase == TouchPhase::Began || phase == TouchPhase::Moved || phase == TouchPhase::Stationary;
        anyActive |= phase == TouchPhase::Began || phase == TouchPhase::Moved;
    }
    if (!anyDown)
        setState(finalState);
    else if (anyActive)
        setState(GestureRecognizerState::Changed);
}

void ZPRTouchHandler::reset()
{
    // With nothing tracked no cancel is sent and the cached root is kept.
    if (m_nativeTouches.empty())
        return;
    TouchSet tracked = m_nativeTouches;
    // Every tracked touch is reported as changed in one cancel event before the state is cleared.
    updateAndSendTouches(tracked, kTouchCancel);
    m_nativeTouches.clear();
    m_zephraTouches.clear();
    m_touchViews.clear();
    m_cachedRootView.reset();
}

bool ZPRTouchHandler::canBePreventedByGestureRecognizer(const GestureRecognizer& other) const
{
    // Recognizers of native views inside the hosted tree cannot stop the handler; outside ones can.
    std::shared_ptr<View> host = view();
    std::shared_ptr<View> otherView = other.view();
    // True when either view is missing.
    return !(host && otherView && (otherView == host || otherView->isDescendantOf(*host)));
}

} // namespace zephra
