#pragma once

// The bridge core's view of one native module: its name, its methods in method-id order, its
// constants, and the two ways of calling a method. ZPRNativeModule implements it over a module
// record; the core keeps the adapters in a ModuleRegistry and reaches them by module id.
//
// Threading: every operation is called on the JavaScript thread.

#include "dynamic/dynamic.h"

#include <optional>
#include <string>
#include <vector>

namespace zephra {

// One exported method as the core sees it: the script name and "async", "promise" or "sync".
struct MethodEntry {
    std::string name;
    std::string type;

    friend bool operator==(const MethodEntry&, const MethodEntry&) = default;
};

class NativeModule {
public:
    virtual ~NativeModule() = default;

    virtual std::string name() = 0;
    // The script name of the method with that id.
    virtual std::string syncMethodName(unsigned int methodId) = 0;
    virtual std::vector<MethodEntry> methods() = 0;
    // The module's constants: an object, or null when there are none.
    virtual dynamic getConstants() = 0;
    // Calls the method asynchronously with the arguments (an array); callId travels along unused.
    virtual void invoke(unsigned int methodId, dynamic&& arguments, int callId) = 0;
    // Calls the method on the calling thread; none when the call did not run.
    virtual std::optional<dynamic> invokeSync(unsigned int methodId, dynamic&& arguments) = 0;
};

} // namespace zephra
