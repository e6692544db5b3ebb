#pragma once

// A native module for the UI manager benchmark ("MountingProbe"), registered only by the
// benchmark host. The script marks the end of a batch it wants timed:
//   markScriptEnd(label)  synchronous, on the JavaScript thread: the batch's last script work;
//   armMount(label)       asynchronous, on the shadow queue after the batch's UI manager calls:
//                         the next mounting step gets a last UI block that stamps its end on the
//                         main thread.
// pendingCount() tells the script how many armed marks have not been mounted yet; results()
// gives every finished mark as { label, milliseconds }; heapBytes() is the allocator's count of
// bytes in use (for memory per view).
//
// Threading: as each method says; the marks live under m_lock.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRUIManager;

class ZPRMountingProbe : public ZPRBridgeModule {
public:
    ZPRMountingProbe();
    ~ZPRMountingProbe() override;

    static std::string_view moduleName() { return "MountingProbe"; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    // The shadow queue, so armMount runs in order with the UI manager's own calls.
    std::shared_ptr<DispatchQueue> methodQueue() const override;

    // JavaScript thread.
    void markScriptEnd(std::string label);
    double pendingCount();
    dynamic results();
    double heapBytes();
    // Shadow queue.
    void armMount(std::string label);

private:
    class Observer;
    using Clock = std::chrono::steady_clock;
    struct Mark {
        std::string label;
        Clock::time_point scriptEnd;
        bool armed = false;
        bool taken = false; // A mounting step will stamp its end.
        bool mounted = false;
        double milliseconds = 0;
    };

    std::shared_ptr<ZPRUIManager> uiManager() const;
    // Shadow queue: called before each mounting step.
    void willPerformMounting(ZPRUIManager&);

    std::shared_ptr<Observer> m_observer;
    mutable std::mutex m_lock;
    std::vector<Mark> m_marks; // Guarded by m_lock.
    bool m_observing = false;  // Guarded by m_lock.
};

void ZPRRegisterMountingProbe();

} // namespace zephra
