#pragma once

// What the facade (ZPRBridge) needs of the bridge it makes for each load of the script: the
// module-facing host operations plus start, teardown and the module look-ups it forwards. The
// facade knows the batched bridge only through this interface and a factory handed to it, so the
// facade's folder does not depend on the folder that implements it (Zephra/CxxBridge).
//
// Threading: as each implementation states; the facade calls start() on the main thread and
// invalidate() on the main queue.

#include "Zephra/Base/NativeModules/ZPRModuleHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephra {

class ZPRBridge;
class ZPRModuleClass;

class ZPRBatchedBridge : public ZPRModuleHost {
public:
    // The start sequence; main thread.
    virtual void start() = 0;
    // Tears the bridge down; the second call does nothing.
    virtual void invalidate() = 0;

    virtual bool isLoading() const = 0;
    virtual bool isBatchActive() const = 0;
    virtual void registerSegment(uint32_t segmentId, const std::string& path) = 0;

    virtual std::shared_ptr<ZPRBridgeModule> moduleForClass(const ZPRModuleClass& moduleClass) = 0;
    virtual bool moduleIsInitialized(const ZPRModuleClass& moduleClass) = 0;
    virtual std::vector<const ZPRModuleClass*> moduleClasses() const = 0;
    virtual void registerAdditionalModuleClasses(const std::vector<const ZPRModuleClass*>& classes) = 0;
};

// Makes the batched bridge for one load of the script from the facade's current settings.
using ZPRBatchedBridgeFactory = std::function<std::shared_ptr<ZPRBatchedBridge>(const std::shared_ptr<ZPRBridge>& parent)>;

} // namespace zephra
