#pragma once

// Module classes: what the engine knows of a module class before any instance exists, and the
// process-wide list of registered classes. The list is filled by an explicit registration list at
// start (ZPRAddModuleClass<ZPRTiming>() and so on), before the first bridge starts; the order of
// registration decides module ids. Nothing is ever removed.
//
// Threading: registration and copies from any thread; a class description is immutable.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zephra {

struct ZPRModuleClass {
    // The class's own name, such as "ZPRTiming".
    std::string className;
    // What moduleName() declares; empty means: take the class name.
    std::string declaredModuleName;
    // The answer of requiresMainQueueSetup(), when the class has one.
    std::optional<bool> requiresMainQueueSetup;
    bool hasCustomInitializer = false;
    // What its instances do beyond the base (the interfaces of ZPRBridgeModule.h).
    bool hasConstantsToExport = false;
    bool exportsMethodsAtRunTime = false;
    bool implementsBatchDidComplete = false;
    bool implementsPartialBatchDidFlush = false;
    bool implementsInvalidate = false;
    // The module class it derives from, or null.
    const ZPRModuleClass* superclass = nullptr;
    // Its own exported methods, in declaration order.
    std::vector<ZPRExportedMethod> exportedMethods;
    // Makes an instance; may give null.
    std::function<std::shared_ptr<ZPRBridgeModule>()> newInstance;
    // Whether an instance is of this class (or derives from it).
    std::function<bool(const ZPRBridgeModule&)> isInstance;
};

// "ZPR" dropped from the front of a name, at most once.
std::string_view ZPRStripNamePrefix(std::string_view name);
// The script-visible name: the declared name, or the class name when it declares none, without
// the "ZPR" prefix.
std::string ZPRModuleNameOfClass(const ZPRModuleClass& moduleClass);

// Registers a class (no check of any kind is made); every class before the first bridge starts.
void ZPRAddModuleClass(const ZPRModuleClass& moduleClass);
// The registered classes in registration order.
std::vector<const ZPRModuleClass*> ZPRCopyModuleClasses();

namespace detail {

std::string demangledClassName(const std::type_info& type);

template <typename T>
using DeclaredSuperclass = std::conditional_t<std::is_same_v<typename T::ZPRThisModuleClass, T>, typename T::ZPRModuleSuperclass,
    typename T::ZPRThisModuleClass>;

} // namespace detail

// The description of a module class, made once per process on first use.
template <typename T>
const ZPRModuleClass& ZPRModuleClassOf()
{
    static_assert(std::is_base_of_v<ZPRBridgeModule, T>, "a module class derives from ZPRBridgeModule");
    static const ZPRModuleClass s_class = [] {
        using Superclass = detail::DeclaredSuperclass<T>;
        ZPRModuleClass moduleClass;
        moduleClass.className = detail::demangledClassName(typeid(T));
        moduleClass.declaredModuleName = std::string(T::moduleName());
        if constexpr (requires { T::requiresMainQueueSetup(); })
            moduleClass.requiresMainQueueSetup = T::requiresMainQueueSetup();
        if constexpr (requires { T::kHasCustomInitializer; })
            moduleClass.hasCustomInitializer = T::kHasCustomInitializer;
        moduleClass.hasConstantsToExport = std::is_base_of_v<ZPRConstantsExporting, T>;
        moduleClass.exportsMethodsAtRunTime = std::is_base_of_v<ZPRRuntimeMethodsExporting, T>;
        moduleClass.implementsBatchDidComplete = std::is_base_of_v<ZPRBatchCompletionObserving, T>;
        moduleClass.implementsPartialBatchDidFlush = std::is_base_of_v<ZPRPartialBatchFlushObserving, T>;
        moduleClass.implementsInvalidate = std::is_base_of_v<ZPRInvalidating, T>;
        if constexpr (!std::is_void_v<Superclass> && !std::is_same_v<Superclass, ZPRBridgeModule>) {
            static_assert(std::is_base_of_v<Superclass, T>, "ZPRModuleSuperclass must be a base of the class");
            moduleClass.superclass = &ZPRModuleClassOf<Superclass>();
            // A class that declares no methods of its own inherits its superclass's function.
            if (&T::exportedMethods != &Superclass::exportedMethods)
                moduleClass.exportedMethods = T::exportedMethods();
        } else if (&T::exportedMethods != &ZPRBridgeModule::exportedMethods) {
            moduleClass.exportedMethods = T::exportedMethods();
        }
        if constexpr (requires { T::newInstance(); }) {
            moduleClass.newInstance = [] { return std::shared_ptr<ZPRBridgeModule>(T::newInstance()); };
        } else if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            moduleClass.newInstance = [] { return std::shared_ptr<ZPRBridgeModule>(std::make_shared<T>()); };
        } else {
            moduleClass.newInstance = [] { return std::shared_ptr<ZPRBridgeModule>(); };
        }
        moduleClass.isInstance = [](const ZPRBridgeModule& module) { return dynamic_cast<const T*>(&module) != nullptr; };
        return moduleClass;
    }();
    return s_class;
}

template <typename T>
void ZPRAddModuleClass()
{
    ZPRAddModuleClass(ZPRModuleClassOf<T>());
}

} // namespace zephra
