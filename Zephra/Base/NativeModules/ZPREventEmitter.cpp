/*
 * Counts script listeners and delivers events for event-emitting modules. addListener starts
 * observing on the step from zero. removeListeners calls stopObserving whenever a removal leaves
 * zero. sendEventWithName reads the count to decide whether an event goes out. An emitter built
 * with DisabledObservation skips all counting and sends whenever a callable is attached.
 */
#include "Zephra/Base/NativeModules/ZPREventEmitter.h"

#include "Zephra/Base/Conversions/ZPRNumberCast.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRCallableJSModules.h"

#include <algorithm>

namespace zephra {

std::vector<ZPRExportedMethod> ZPREventEmitter::exportedMethods()
{
    return {
        ZPRExport<&ZPREventEmitter::addListener, "addListener : (NSString *)eventName">(),
        ZPRExport<&ZPREventEmitter::removeListeners, "removeListeners : (double)count">(),
    };
}

ZPREventEmitter::ZPREventEmitter(DisabledObservation)
    : m_observationDisabled(true)
{
}

void ZPREventEmitter::sendEventWithName(const std::string& name, std::optional<dynamic> body)
{
    auto callable = callableJSModules();
    // Without a callable, the event is dropped with the same warning even when observation is
    // disabled.
    if ((m_observationDisabled || m_listenerCount.load() > 0) && callable) {
        dynamic arguments = body ? dynamic::array(name, std::move(*body)) : dynamic::array(name);
        callable->invokeModule("ZPRDeviceEventEmitter", "emit", std::move(arguments));
        return;
    }
    ZPRLogWarn("Sending `%s` with no listeners registered.", name.c_str());
}

bool ZPREventEmitter::canSendEvents_DEPRECATED() const
{
    return callableJSModules() != nullptr;
}

void ZPREventEmitter::addListener(std::optional<std::string>)
{
    if (m_observationDisabled)
        return;
    // fetch_add returns the old value, so only the step from 0 to 1 starts observing.
    if (m_listenerCount.fetch_add(1) == 0)
        startObserving();
}

void ZPREventEmitter::removeListeners(double count)
{
    if (m_observationDisabled)
        return;
    // A negative count would add listeners: it removes none.
    int64_t removed = std::max<int64_t>(ZPRSaturatingCast<int32_t>(count), 0);
    // For example, 1e300 saturates to the int32 maximum and clears every listener, while -3 clears
    // none. stopObserving runs on every removal that leaves zero, even when the count was already
    // zero.
    int64_t remaining = std::max<int64_t>(m_listenerCount.load() - removed, 0);
    m_listenerCount.store(remaining);
    if (remaining == 0)
        stopObserving();
}

void ZPREventEmitter::invalidate()
{
    if (m_observationDisabled)
        return;
    // Stops only while listeners remain, and leaves the count as it is.
    if (m_listenerCount.load() > 0)
        stopObserving();
}

} // namespace zephra
