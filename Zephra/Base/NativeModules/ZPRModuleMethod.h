#pragma once

// The method object of one declared exported method (ZPRMethodInfo.h). Its script name and kind
// come from the declaration; its selector and parameter types are parsed from the signature text
// on first use, when each parameter gets its handler from the converter named by its type.
//
// Threading: JSMethodName(), functionType() and methodName() from any thread. Preparation and
// calls are made by one thread at a time: a module's asynchronous calls run on its serial method
// queue and synchronous ones on the JavaScript thread.

#include "Zephra/Base/NativeModules/ZPRBridgeMethod.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"
#include "Zephra/Base/NativeModules/ZPRMethodSignature.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zephra {

struct ZPRModuleClass;

class ZPRModuleMethod final : public ZPRBridgeMethod {
public:
    ZPRModuleMethod(const ZPRExportedMethod& exportedMethod, const ZPRModuleClass& moduleClass);

    const char* JSMethodName() const override;
    ZPRFunctionType functionType() const override { return m_functionType; }
    using ZPRBridgeMethod::invoke;
    dynamic invoke(const std::shared_ptr<ZPRModuleHost>& bridge, ZPRBridgeModule& module, dynamic&& arguments) override;

    const ZPRMethodInfo& methodInfo() const { return *m_exportedMethod.info; }
    const ZPRModuleClass& moduleClass() const { return m_moduleClass; }
    size_t parameterCount() const { return m_exportedMethod.parameterCount; }
    // The native selector, parsed on first request.
    const std::string& selector();
    // "-[ZPRTiming createTimer:duration:]", for messages.
    std::string methodName();
    std::string description();
    // The parameters as declared; prepares the method.
    const std::vector<ZPRMethodArgument>& arguments();
    // Prepares the method now; false when a parameter's type has no usable conversion (logged).
    bool prepare();

private:
    void processMethodSignature();

    ZPRExportedMethod m_exportedMethod;
    const ZPRModuleClass& m_moduleClass;
    const ZPRFunctionType m_functionType;
    std::string m_JSMethodName;
    // The module's name for messages, made on first need.
    std::string moduleName() const;

    std::once_flag m_parsed;
    ZPRParsedSignature m_signature; // Written once under m_parsed.
    // The reusable call object, made on the first call; used by one thread at a time.
    std::unique_ptr<ZPRMethodCall> m_call;
    bool m_allArgumentsPrepared = false;
};

} // namespace zephra
