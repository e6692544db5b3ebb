/*
 * Holds the native modules in registration order; a module's index in that list is its module id
 * for every call. A name-to-index map is built lazily, filled by moduleNames and built by
 * configForModule on first use. Names not found are remembered as unknown, and a later attempt to
 * register one of them is refused. configForModule describes a module to the script, and moduleAt
 * range-checks ids for the calling methods.
 */
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"

#include <stdexcept>

namespace zephra {

namespace {

// The name without the engine's "ZPR" class prefix, dropped at most once. Names that come from
// module records are already without it.
std::string normalizedName(NativeModule& module)
{
    std::string name = module.name();
    // Only one prefix is dropped: "ZPRZPRFoo" becomes "ZPRFoo".
    if (name.starts_with("ZPR"))
        name.erase(0, 3);
    return name;
}

} // namespace

ModuleRegistry::ModuleRegistry(std::vector<std::unique_ptr<NativeModule>> modules, ModuleNotFoundCallback callback)
    : m_modules(std::move(modules))
    , m_moduleNotFoundCallback(std::move(callback))
{
}

std::vector<std::string> ModuleRegistry::moduleNames()
{
    std::vector<std::string> names;
    names.reserve(m_modules.size());
    for (size_t i = 0; i < m_modules.size(); ++i) {
        names.push_back(normalizedName(*m_modules[i]));
        // Fills the index as a side effect; with duplicate names the later index wins.
        m_namesToIndices[names.back()] = i;
    }
    return names;
}

void ModuleRegistry::addModules(std::vector<std::unique_ptr<NativeModule>> modules)
{
    if (modules.empty())
        return;
    // With nothing registered the index is empty, so the list can be replaced without updating it.
    if (m_modules.empty() && m_unknownModules.empty()) {
        m_modules = std::move(modules);
        return;
    }

    // Every name is checked before anything changes, so a refused list leaves no trace.
    std::vector<std::string> names;
    names.reserve(modules.size());
    for (auto& module : modules) {
        names.push_back(normalizedName(*module));
        // Throws before any module is added, so m_modules stays unchanged.
        if (m_unknownModules.contains(names.back()))
            throw std::runtime_error("module " + names.back() + " was required without being registered and is now being registered.");
    }

    // When the index has not been built yet, it is left empty and built in full on first lookup.
    bool indexFilled = !m_namesToIndices.empty();
    size_t firstIndex = m_modules.size();
    for (auto& module : modules)
        m_modules.push_back(std::move(module));
    if (indexFilled) {
        for (size_t i = 0; i < names.size(); ++i)
            m_namesToIndices[names[i]] = firstIndex + i;
    }
}

std::optional<ModuleConfig> ModuleRegistry::configForModule(const std::string& name)
{
    // Builds the index on first lookup.
    if (m_namesToIndices.empty() && !m_modules.empty())
        moduleNames();

    auto found = m_namesToIndices.find(name);
    if (found == m_namesToIndices.end()) {
        // A name already known to be missing does not call the callback again.
        if (m_unknownModules.contains(name))
            return std::nullopt;
        if (!m_moduleNotFoundCallback) {
            m_unknownModules.insert(name);
            return std::nullopt;
        }
        bool loaded = m_moduleNotFoundCallback(name);
        // Looked up again, since a module registered during the callback through addModules is
        // indexed there once the index exists.
        found = m_namesToIndices.find(name);
        if (!loaded || found == m_namesToIndices.end()) {
            m_unknownModules.insert(name);
            return std::nullopt;
        }
    }
    // The index is the module id that moduleAt takes.
    size_t index = found->second;
    NativeModule& module = *m_modules[index];

    // The config starts as [name, constants], with the method id being the method's position in
    // methods().
    dynamic config = dynamic::array(name, module.getConstants());
    dynamic methodNames = dynamic::array();
    dynamic promiseMethodIds = dynamic::array();
    dynamic syncMethodIds = dynamic::array();
    std::vector<MethodEntry> methods = module.methods();
    for (size_t methodId = 0; methodId < methods.size(); ++methodId) {
        methodNames.push_back(methods[methodId].name);
        if (methods[methodId].type == "promise")
            promiseMethodIds.push_back(methodId);
        else if (methods[methodId].type == "sync")
            syncMethodIds.push_back(methodId);
    }
    // Trailing empty arrays are left off: only promise methods gives [name, constants, names,
    // promiseIds], and only sync methods gives [name, constants, names, [], syncIds].
    if (!methodNames.empty()) {
        config.push_back(std::move(methodNames));
        if (!promiseMethodIds.empty() || !syncMethodIds.empty()) {
            config.push_back(std::move(promiseMethodIds));
            if (!syncMethodIds.empty())
                config.push_back(std::move(syncMethodIds));
        }
    }

    const dynamic& constants = config[1];
    bool constantsEmpty = constants.isNull() || (constants.isObject() && constants.empty());
    // A module with no methods and null or empty-object constants has nothing to describe.
    if (config.size() == 2 && constantsEmpty)
        return std::nullopt;
    return ModuleConfig { index, std::move(config) };
}

NativeModule& ModuleRegistry::moduleAt(unsigned int moduleId, CallKind kind)
{
    // Ids index m_modules directly, so any id at or past its size is refused.
    if (moduleId >= m_modules.size()) {
        // The two texts differ by one blank, as the core has always written them.
        throw std::runtime_error("moduleId " + std::to_string(moduleId) + (kind == CallKind::Sync ? "out of range [0.." : " out of range [0..")
            + std::to_string(m_modules.size()) + ")");
    }
    return *m_modules[moduleId];
}

void ModuleRegistry::callModuleMethod(unsigned int moduleId, unsigned int methodId, dynamic&& arguments, int callId)
{
    moduleAt(moduleId, CallKind::Async).invoke(methodId, std::move(arguments), callId);
}

std::optional<dynamic> ModuleRegistry::callModuleMethodSync(unsigned int moduleId, unsigned int methodId, dynamic&& arguments)
{
    return moduleAt(moduleId, CallKind::Sync).invokeSync(methodId, std::move(arguments));
}

std::string ModuleRegistry::moduleName(unsigned int moduleId)
{
    // A bad id here gets the asynchronous call's wording.
    return moduleAt(moduleId, CallKind::Async).name();
}

std::string ModuleRegistry::syncMethodName(unsigned int moduleId, unsigned int methodId)
{
    // A bad id here gets the synchronous call's wording.
    return moduleAt(moduleId, CallKind::Sync).syncMethodName(methodId);
}

} // namespace zephra
