#pragma once

// An exported method as module records list it: its script name, its kind, and how to run it.
//
// Threading: JSMethodName() and functionType() from any thread; invoke() on one thread at a time
// (the module's method queue, or the JavaScript thread for synchronous methods).

#include "dynamic/dynamic.h"

#include <memory>

namespace zephra {

class ZPRBridgeModule;
class ZPRModuleHost;

enum class ZPRFunctionType : int { Async = 0,
    Promise = 1,
    Sync = 2 };

// "async", "promise" or "sync", the texts the bridge core reports.
const char* ZPRFunctionTypeName(ZPRFunctionType type);

class ZPRBridgeMethod {
public:
    virtual ~ZPRBridgeMethod() = default;

    virtual const char* JSMethodName() const = 0;
    virtual ZPRFunctionType functionType() const = 0;
    // Runs the method on the module with the arguments (an array; null elements stand for nil),
    // which it takes over: strings, arrays and objects move into the parameters. The result of a
    // synchronous method, else null. Refused calls log an error and give null.
    virtual dynamic invoke(const std::shared_ptr<ZPRModuleHost>& bridge, ZPRBridgeModule& module, dynamic&& arguments) = 0;
    // As above, on a copy of arguments the caller keeps.
    dynamic invoke(const std::shared_ptr<ZPRModuleHost>& bridge, ZPRBridgeModule& module, const dynamic& arguments)
    {
        return invoke(bridge, module, dynamic(arguments));
    }
};

} // namespace zephra
