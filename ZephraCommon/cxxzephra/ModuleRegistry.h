#pragma once

// The bridge core's table of native modules: a module's id is its index. It hands the script a
// module's config (name, constants, method names, promise ids, sync ids) on request, remembers the
// names the script asked for in vain, and routes calls by module id to the adapters.
//
// Threading: no lock of its own. It is used on the JavaScript thread; the bridge changes it with
// addModules() only while holding its module-registry lock, which the JavaScript thread's users
// take too.

#include "ZephraCommon/cxxzephra/NativeModule.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zephra {

// Asked once per missing name whether the module can be loaded late; true when it now is.
using ModuleNotFoundCallback = std::function<bool(const std::string& name)>;

struct ModuleConfig {
    size_t index;
    dynamic config;
};

class ModuleRegistry {
public:
    ModuleRegistry(std::vector<std::unique_ptr<NativeModule>> modules, ModuleNotFoundCallback callback = {});

    // Appends modules after the existing ones. Throws std::runtime_error, and leaves the registry
    // as it was, when one of the names was asked for earlier and not found.
    void addModules(std::vector<std::unique_ptr<NativeModule>> modules);
    // Every module's normalised name in id order; also refills the name index.
    std::vector<std::string> moduleNames();
    // The module's id and config, or none when there is no such module or nothing to show.
    std::optional<ModuleConfig> configForModule(const std::string& name);

    // Throw std::runtime_error for a module id out of range.
    void callModuleMethod(unsigned int moduleId, unsigned int methodId, dynamic&& arguments, int callId);
    std::optional<dynamic> callModuleMethodSync(unsigned int moduleId, unsigned int methodId, dynamic&& arguments);

    // For observers of method calls.
    std::string moduleName(unsigned int moduleId);
    std::string syncMethodName(unsigned int moduleId, unsigned int methodId);

    size_t moduleCount() const { return m_modules.size(); }

private:
    enum class CallKind { Async,
        Sync };
    // The module of that id; throws std::runtime_error when there is none, worded for the kind of call.
    NativeModule& moduleAt(unsigned int moduleId, CallKind kind);

    std::vector<std::unique_ptr<NativeModule>> m_modules;
    std::unordered_map<std::string, size_t> m_namesToIndices; // Filled lazily.
    std::unordered_set<std::string> m_unknownModules; // Only grows.
    ModuleNotFoundCallback m_moduleNotFoundCallback;
};

} // namespace zephra
