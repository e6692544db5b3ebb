#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"

#include "Zephra/Base/Logging/ZPRLog.h"

namespace zephra {

namespace {

// Work meant for the JavaScript thread goes there through the bridge, never through the marker;
// a task that reaches it anyway is a programming error, logged and dropped.
class ScriptThreadMarker final : public DispatchQueue {
public:
    ScriptThreadMarker()
        : DispatchQueue("com.zephra.JavaScript.marker")
    {
    }
    void async(Task) override { ZPRLogError("A task was posted to the script-thread marker queue; it is dropped."); }
    bool isCurrent() const override { return false; }

protected:
    void runAndWait(Task) override { ZPRLogError("A task was posted to the script-thread marker queue; it is dropped."); }
};

} // namespace

std::shared_ptr<DispatchQueue> ZPRScriptThreadQueue()
{
    static auto* s_marker = new std::shared_ptr<DispatchQueue>(std::make_shared<ScriptThreadMarker>());
    return *s_marker;
}

bool ZPRIsScriptThreadQueue(const std::shared_ptr<DispatchQueue>& queue)
{
    return queue && queue == ZPRScriptThreadQueue();
}

} // namespace zephra
