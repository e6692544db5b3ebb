/*
 * Models one exported module method. Its kind and script name are fixed at construction, and its
 * signature is parsed lazily, once. On first prepare it builds a call object and prepares a
 * converter for each parameter. invoke refuses a call, logging and returning null, on a wrong
 * argument count, an unconvertible parameter type, a refused argument or a module of another
 * class. Converted arguments are released after each attempt, and only synchronous methods hand
 * back the call's result.
 */
#include "Zephra/Base/NativeModules/ZPRModuleMethod.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"

#include <cinttypes>
#include <cstdio>

namespace zephra {

// Async falls through to the "async" after the switch, and so does any value outside the
// enumeration.
const char* ZPRFunctionTypeName(ZPRFunctionType type)
{
    switch (type) {
    case ZPRFunctionType::Sync:
        return "sync";
    case ZPRFunctionType::Promise:
        return "promise";
    case ZPRFunctionType::Async:
        break;
    }
    return "async";
}

namespace {

ZPRFunctionType functionTypeOf(const ZPRMethodInfo& info)
{
    // The test is on the text: a synchronous declaration that names a promise block is a promise method.
    if (std::string_view(info.selectorText).find("ZPRPromise") != std::string_view::npos)
        return ZPRFunctionType::Promise;
    return info.synchronous ? ZPRFunctionType::Sync : ZPRFunctionType::Async;
}

} // namespace

// A non-empty script name from the export wins. Otherwise the name comes from the signature text:
// "addListener:(NSString *)eventName" gives "addListener".
ZPRModuleMethod::ZPRModuleMethod(const ZPRExportedMethod& exportedMethod, const ZPRModuleClass& moduleClass)
    : m_exportedMethod(exportedMethod)
    , m_moduleClass(moduleClass)
    , m_functionType(functionTypeOf(*exportedMethod.info))
    , m_JSMethodName(*exportedMethod.info->scriptName ? std::string(exportedMethod.info->scriptName)
                                                      : std::string(ZPRScriptNameOfSignature(exportedMethod.info->selectorText)))
{
}

const char* ZPRModuleMethod::JSMethodName() const
{
    return m_JSMethodName.c_str();
}

const std::string& ZPRModuleMethod::selector()
{
    // call_once parses the signature once, even across threads. arguments() calls selector() only
    // to trigger this parse.
    std::call_once(m_parsed, [this] { m_signature = ZPRParseMethodSignature(m_exportedMethod.info->selectorText); });
    return m_signature.selector;
}

const std::vector<ZPRMethodArgument>& ZPRModuleMethod::arguments()
{
    selector();
    return m_signature.arguments;
}

std::string ZPRModuleMethod::methodName()
{
    // For example, class ZPRFoo with selector "bar:" gives "-[ZPRFoo bar:]".
    return "-[" + m_moduleClass.className + " " + selector() + "]";
}

std::string ZPRModuleMethod::description()
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<ZPRModuleMethod: ") + address + "; exports " + methodName() + " as " + m_JSMethodName
        + "(); type: " + ZPRFunctionTypeName(m_functionType) + ">";
}

bool ZPRModuleMethod::prepare()
{
    // A null m_call means the signature has not been processed yet, so processing runs once and
    // later calls return the stored flag.
    if (!m_call)
        processMethodSignature();
    return m_allArgumentsPrepared;
}

void ZPRModuleMethod::processMethodSignature()
{
    const std::vector<ZPRMethodArgument>& parameters = arguments();
    m_call = m_exportedMethod.makeCall();
    // The flag starts true only if the parsed parameter count matches the call's count. The loop
    // stops at the smaller of the two, so neither list is indexed past its end.
    m_allArgumentsPrepared = parameters.size() == m_call->parameterCount();
    for (size_t i = 0; i < parameters.size() && i < m_call->parameterCount(); ++i) {
        std::string typeName = ZPRNormalizeTypeName(parameters[i].type);
        switch (m_call->prepareArgument(i, typeName)) {
        case ZPRPrepareResult::Ready:
            continue;
        case ZPRPrepareResult::Unsupported:
            ZPRLogError("Unsupported argument type '%s' in method %s.", typeName.c_str(), methodName().c_str());
            break;
        case ZPRPrepareResult::Unknown:
            ZPRLogError("Unknown argument type '%s' in method %s. Extend ZPRConvert to support this type.", typeName.c_str(),
                methodName().c_str());
            break;
        }
        // Reached only through the two break cases; continue skips it for ready parameters.
        m_allArgumentsPrepared = false;
    }
}

std::string ZPRModuleMethod::moduleName() const
{
    return ZPRModuleNameOfClass(m_moduleClass);
}

dynamic ZPRModuleMethod::invoke(const std::shared_ptr<ZPRModuleHost>& bridge, ZPRBridgeModule& module, dynamic&& arguments)
{
    prepare();
    // The script's arguments must fill every parameter exactly: more would have no handler, fewer
    // would leave a parameter holding the previous call's value.
    size_t count = arguments.isArray() ? arguments.size() : 0;
    if (!arguments.isArray() || count != m_call->parameterCount()) {
        ZPRLogError("%s.%s was called with %zu arguments but expects %zu; the call is refused.", moduleName().c_str(), m_JSMethodName.c_str(),
            count, m_call->parameterCount());
        return nullptr;
    }
    if (!m_allArgumentsPrepared) {
        ZPRLogError("%s.%s cannot be called: a parameter type has no conversion.", moduleName().c_str(), m_JSMethodName.c_str());
        return nullptr;
    }

    // The context gives each argument converter access to the bridge.
    ZPRArgumentContext context { bridge };
    std::string reason;
    dynamic::Array& values = arguments.getArray();
    for (size_t i = 0; i < count; ++i) {
        if (!m_call->setArgument(i, context, std::move(values[i]), reason)) {
            ZPRLogError("Argument %zu of %s.%s is refused: %s.", i, moduleName().c_str(), m_JSMethodName.c_str(), reason.c_str());
            // Arguments already converted in this call are released before the refusal, so none
            // stay held until the next call.
            m_call->releaseArguments();
            return nullptr;
        }
    }
    // The converted objects and callables are released even when the method throws.
    struct Release {
        ZPRMethodCall& call;
        ~Release() { call.releaseArguments(); }
    } release { *m_call };
    dynamic result;
    bool called = m_call->invoke(module, result);
    if (!called) {
        // A false result means the module is not of the class the call was built for.
        ZPRLogError("%s.%s was called on a module of another class.", moduleName().c_str(), m_JSMethodName.c_str());
        return nullptr;
    }
    // Async and promise methods return null to the script, even if the call produced a value.
    return m_exportedMethod.info->synchronous ? std::move(result) : dynamic(nullptr);
}

} // namespace zephra
