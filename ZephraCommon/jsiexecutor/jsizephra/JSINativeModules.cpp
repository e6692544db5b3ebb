/*
 * Builds script objects for native modules when they are first asked for and keeps them in a
 * cache. getModule answers from the cache or calls createModule. createModule reads the script's
 * "__qzGenNativeModule" once, asks the registry for the module's config, passes that config and
 * the module's index to the script function, and keeps the "module" property of the result.
 * Everything cached belongs to the runtime, which is why reset exists.
 */
#include "ZephraCommon/jsiexecutor/jsizephra/JSINativeModules.h"

#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "ZephraCommon/jsi/jsi/JSIDynamic.h"
#include "ZephraCommon/logger/ZephraMarker.h"

#include <glog/logging.h>

namespace zephra {

JSINativeModules::JSINativeModules(std::shared_ptr<ModuleRegistry> moduleRegistry)
    : m_moduleRegistry(std::move(moduleRegistry))
{
}

jsi::Value JSINativeModules::getModule(jsi::Runtime& runtime, const std::string& name)
{
    if (!m_moduleRegistry)
        return nullptr;

    auto found = m_objects.find(name);
    if (found != m_objects.end())
        return jsi::Value(runtime, found->second);

    std::optional<jsi::Object> module = createModule(runtime, name);
    if (!module)
        return nullptr;
    auto inserted = m_objects.emplace(name, std::move(*module)).first;
    return jsi::Value(runtime, inserted->second);
}

void JSINativeModules::reset()
{
    m_genNativeModule.reset();
    m_objects.clear();
}

std::optional<jsi::Object> JSINativeModules::createModule(jsi::Runtime& runtime, const std::string& name)
{
    logZephraMarker(ZephraMarkerId::MODULE_SETUP_BEGIN, name.c_str());

    if (!m_genNativeModule)
        m_genNativeModule = runtime.global().getPropertyAsFunction(runtime, "__qzGenNativeModule");

    std::optional<ModuleConfig> result = m_moduleRegistry->configForModule(name);
    // An unknown name returns before MODULE_SETUP_END, so its BEGIN marker has no matching END.
    if (!result)
        return std::nullopt;

    jsi::Value moduleInfo = m_genNativeModule->call(runtime, jsi::scriptValueFromDynamic(runtime, result->config), static_cast<double>(result->index));
    // Either failed check aborts the process through glog CHECK. Null is tested first only to give
    // the clearer message.
    CHECK(!moduleInfo.isNull()) << "Module returned from genNativeModule is null";
    CHECK(moduleInfo.isObject()) << "Module returned from genNativeModule isn't an Object";

    jsi::Object module = moduleInfo.getObject(runtime).getPropertyAsObject(runtime, "module");
    logZephraMarker(ZephraMarkerId::MODULE_SETUP_END, name.c_str());
    return module;
}

} // namespace zephra
