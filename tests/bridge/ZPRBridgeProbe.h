#pragma once

// A native module for end-to-end tests and benchmarks of the bridge, registered only by the test
// host: constants, a no-op, callbacks, promises and synchronous methods.
//
// Threading: asynchronous methods on the module's own queue, synchronous ones on the JavaScript
// thread; it keeps no state.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRCallbacks.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRBridgeProbe : public ZPRBridgeModule, public ZPRConstantsExporting {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    dynamic constantsToExport() override;

    // Called on the module's method queue.
    void noop();
    void echo(dynamic value, ZPRResponseSenderBlock callback);
    void choose(bool succeed, ZPRResponseSenderBlock success, ZPRResponseSenderBlock failure);
    void record(dynamic value);
    void resolveWith(dynamic value, ZPRPromiseResolveBlock resolve, ZPRPromiseRejectBlock reject);
    void rejectWith(std::optional<std::string> message, ZPRPromiseResolveBlock resolve, ZPRPromiseRejectBlock reject);

    // Called on the JavaScript thread.
    dynamic syncEcho(dynamic value);
    double syncAdd(double a, double b);
};

// Registers ZPRBridgeProbe with the engine's classes.
void ZPRRegisterBridgeProbe();

} // namespace zephra
