#pragma once

// Declaring exported methods. A module class lists its exported methods in a static
// exportedMethods() function, each entry keeping the method's native signature text beside a
// pointer to the member function:
//
//     static std::vector<ZPRExportedMethod> exportedMethods()
//     {
//         return {
//             ZPRExport<&ZPRTiming::createTimer, "createTimer:(double)callbackID duration:(double)duration">(),
//             ZPRExportAs<"remove", &ZPRTiming::deleteTimer, "deleteTimer:(double)timerID">(),
//             ZPRExportSync<&ZPRTiming::now, "now">(),
//         };
//     }
//
// The text is what the script sees (its first part is the script name unless one is given) and
// what decides how each argument is converted (by the parameter's declared type name). A text whose
// parameter count differs from the member function's does not compile.

#include "Zephra/Base/NativeModules/ZPRMethodCall.h"
#include "Zephra/Base/NativeModules/ZPRMethodSignature.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace zephra {

// One exported method as declared: the script name (empty: derive it from the text), the native
// signature text, and whether the method returns a value to the script synchronously.
struct ZPRMethodInfo {
    const char* scriptName;
    const char* selectorText;
    bool synchronous;
};

struct ZPRExportedMethod {
    const ZPRMethodInfo* info;
    size_t parameterCount;
    // Makes the reusable call object that converts arguments into the member function's parameters.
    std::unique_ptr<ZPRMethodCall> (*makeCall)();
};

// A string literal usable as a template argument.
template <size_t Size>
struct ZPRFixedString {
    char data[Size] {};
    constexpr ZPRFixedString(const char (&text)[Size]) { std::copy_n(text, Size, data); }
    constexpr std::string_view view() const { return { data, Size - 1 }; }
};

namespace detail {

template <ZPRFixedString ScriptName, ZPRFixedString Text, bool Synchronous>
inline constexpr ZPRMethodInfo kMethodInfo { ScriptName.data, Text.data, Synchronous };

template <auto Method>
std::unique_ptr<ZPRMethodCall> makeMethodCall()
{
    return std::make_unique<ZPRTypedMethodCall<Method>>();
}

template <ZPRFixedString ScriptName, auto Method, ZPRFixedString Text, bool Synchronous>
constexpr ZPRExportedMethod exportMethod()
{
    constexpr size_t arity = ZPRMemberFunctionTraits<decltype(Method)>::arity;
    static_assert(ZPRSignatureParameterCount(Text.view()) == arity,
        "the signature text of an exported method must name as many parameters as its member function has");
    return { &kMethodInfo<ScriptName, Text, Synchronous>, arity, &makeMethodCall<Method> };
}

} // namespace detail

// An asynchronous (or, when the text names a ZPRPromise parameter, promise) method.
template <auto Method, ZPRFixedString Text>
constexpr ZPRExportedMethod ZPRExport()
{
    return detail::exportMethod<"", Method, Text, false>();
}

// The same under another script name.
template <ZPRFixedString ScriptName, auto Method, ZPRFixedString Text>
constexpr ZPRExportedMethod ZPRExportAs()
{
    return detail::exportMethod<ScriptName, Method, Text, false>();
}

// A method that blocks the script and returns a value to it.
template <auto Method, ZPRFixedString Text>
constexpr ZPRExportedMethod ZPRExportSync()
{
    return detail::exportMethod<"", Method, Text, true>();
}

} // namespace zephra
