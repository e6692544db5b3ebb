/*
 * Implements the probe module's export table and its methods. exportedMethods pairs each member
 * function with a selector string, and the bridge calls that member with the decoded arguments.
 * Results go back through a callback, a promise block, or a direct return for the synchronous
 * pair. ZPRRegisterBridgeProbe adds the class to the engine's set.
 */
#include "tests/bridge/ZPRBridgeProbe.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"

namespace zephra {

std::vector<ZPRExportedMethod> ZPRBridgeProbe::exportedMethods()
{
    using P = ZPRBridgeProbe;
    // Each selector lists its arguments in the same order as the member's parameters;
    // ZPRExportSync marks the two members that return their value directly.
    return {
        ZPRExport<&P::noop, "noop">(),
        ZPRExport<&P::echo, "echo:(id)value callback:(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&P::choose, "choose:(BOOL)succeed success:(ZPRResponseSenderBlock)success failure:(ZPRResponseSenderBlock)failure">(),
        ZPRExport<&P::record, "record:(id)value">(),
        ZPRExport<&P::resolveWith, "resolveWith:(id)value resolve:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject">(),
        ZPRExport<&P::rejectWith, "rejectWith:(NSString *)message resolve:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject">(),
        ZPRExportSync<&P::syncEcho, "syncEcho:(id)value">(),
        ZPRExportSync<&P::syncAdd, "syncAdd:(double)a to:(double)b">(),
    };
}

dynamic ZPRBridgeProbe::constantsToExport()
{
    // The exported constants are {"answer": 42, "greeting": "hello"}.
    dynamic constants = dynamic::object("answer", 42);
    constants.insert("greeting", "hello");
    return constants;
}

void ZPRBridgeProbe::noop() { }

void ZPRBridgeProbe::echo(dynamic value, ZPRResponseSenderBlock callback)
{
    callback({ std::move(value) });
}

void ZPRBridgeProbe::choose(bool succeed, ZPRResponseSenderBlock success, ZPRResponseSenderBlock failure)
{
    // Exactly one of the two callbacks runs, each with a single string argument.
    if (succeed)
        success({ "chose success" });
    else
        failure({ "chose failure" });
}

void ZPRBridgeProbe::record(dynamic value)
{
    // The value is turned into JSON only to build the log line.
    ZPRLogInfo("probe recorded %s", toJson(value).c_str());
}

void ZPRBridgeProbe::resolveWith(dynamic value, ZPRPromiseResolveBlock resolve, ZPRPromiseRejectBlock)
{
    resolve(std::move(value));
}

void ZPRBridgeProbe::rejectWith(std::optional<std::string> message, ZPRPromiseResolveBlock, ZPRPromiseRejectBlock reject)
{
    // The code is always "E_PROBE", the message may be absent, and no error object is passed.
    reject("E_PROBE", message, std::nullopt);
}

dynamic ZPRBridgeProbe::syncEcho(dynamic value)
{
    return value;
}

double ZPRBridgeProbe::syncAdd(double a, double b)
{
    // For example, syncAdd(1.5, 2) returns 3.5.
    return a + b;
}

void ZPRRegisterBridgeProbe()
{
    ZPRAddModuleClass<ZPRBridgeProbe>();
}

} // namespace zephra
