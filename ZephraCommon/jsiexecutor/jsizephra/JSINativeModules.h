#pragma once

#include "ZephraCommon/jsi/jsi/jsi.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zephra {

class ModuleRegistry;

// The script objects of native modules, made on the script's first look-up of a name through the
// script's "__qzGenNativeModule" and kept for later look-ups. Names the registry does not know are
// asked of it again each time (it remembers them itself).
// Threading: the JavaScript thread only. Owner: the executor (shared; "nativeModuleProxy" holds it
// weakly).
class JSINativeModules {
public:
    explicit JSINativeModules(std::shared_ptr<ModuleRegistry> moduleRegistry);

    // The module's script object, or null when there is no such module (or no registry).
    jsi::Value getModule(jsi::Runtime& runtime, const std::string& name);
    // Drops every script object and the generator; call before the runtime goes.
    void reset();

private:
    std::optional<jsi::Object> createModule(jsi::Runtime& runtime, const std::string& name);

    const std::shared_ptr<ModuleRegistry> m_moduleRegistry;
    std::optional<jsi::Function> m_genNativeModule;
    std::unordered_map<std::string, jsi::Object> m_objects;
};

} // namespace zephra
