#pragma once

// The bridge core's adapter over a module record: names, methods and constants come from the
// record, and calls run on the module's method queue (asynchronous) or on the calling thread
// (synchronous), with the bridge and the record held weakly so that a call queued before the
// bridge went away is skipped.
//
// Threading: every operation on the JavaScript thread (NativeModule); the asynchronous part of a
// call runs on the module's method queue.

#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "ZephraCommon/cxxzephra/NativeModule.h"

#include <memory>
#include <vector>

namespace zephra {

class ZPRModuleHost;

class ZPRNativeModule final : public NativeModule {
public:
    ZPRNativeModule(std::weak_ptr<ZPRModuleHost> bridge, std::shared_ptr<ZPRModuleData> moduleData);

    std::string name() override;
    std::string syncMethodName(unsigned int methodId) override;
    std::vector<MethodEntry> methods() override;
    dynamic getConstants() override;
    // Throws std::invalid_argument for a method id out of range or arguments that are not an array.
    void invoke(unsigned int methodId, dynamic&& arguments, int callId) override;
    // Throws std::invalid_argument as invoke() does, and for a method that is not synchronous.
    std::optional<dynamic> invokeSync(unsigned int methodId, dynamic&& arguments) override;

private:
    std::shared_ptr<ZPRBridgeMethod> methodAt(unsigned int methodId, const dynamic& arguments);

    std::weak_ptr<ZPRModuleHost> m_bridge;
    std::shared_ptr<ZPRModuleData> m_moduleData;
};

// One adapter per record, in order.
std::vector<std::unique_ptr<NativeModule>> createNativeModules(const std::vector<std::shared_ptr<ZPRModuleData>>& modules,
    const std::weak_ptr<ZPRModuleHost>& bridge);

} // namespace zephra
