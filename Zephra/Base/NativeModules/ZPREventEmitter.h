#pragma once

// Base class of modules that send named events to the script's device event hub
// ("ZPRDeviceEventEmitter" "emit"). It counts the script's listeners and tells the subclass when
// the first one arrives (startObserving) and the last one leaves (stopObserving). Not registered
// itself; its subclasses are, and inherit its two exported methods "addListener" and
// "removeListeners" after their own.
//
// Threading: addListener, removeListeners and invalidate run on the module's method queue;
// sendEventWithName from any thread.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPREventEmitter : public ZPRBridgeModule, public ZPRInvalidating {
public:
    using ZPRThisModuleClass = ZPREventEmitter;
    using ZPRModuleSuperclass = ZPRBridgeModule;
    static std::string_view moduleName() { return ""; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    ZPREventEmitter() = default;
    // An emitter that counts no listeners and sends every event.
    struct DisabledObservation { };
    explicit ZPREventEmitter(DisabledObservation);

    // The names of the events the subclass may send; nothing reads them.
    virtual std::vector<std::string> supportedEvents() const { return {}; }
    virtual void startObserving() { }
    virtual void stopObserving() { }

    // Sends the event, with the body when there is one, if a listener is registered (or
    // observation is off); otherwise logs a warning and drops it.
    void sendEventWithName(const std::string& name, std::optional<dynamic> body = std::nullopt);
    bool canSendEvents_DEPRECATED() const;

    // Exported.
    void addListener(std::optional<std::string> eventName);
    void removeListeners(double count);

    void invalidate() override;

    int64_t listenerCount() const { return m_listenerCount.load(); }

private:
    // Changed only on the method queue; read from any thread.
    std::atomic<int64_t> m_listenerCount { 0 };
    const bool m_observationDisabled = false;
};

} // namespace zephra
