/*
 * Keeps one process-wide map, guarded by a mutex, from each module class to its view manager
 * description. recordViewManagerClass fills the map and ZPRViewManagerClassFor reads it. Prop
 * lookups walk a description's superclass chain, and the shared empty tables stand in for classes
 * that declare no props of their own.
 */
#include "Zephra/Views/ZPRViewManagerClass.h"

#include <mutex>
#include <unordered_map>

namespace zephra {

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<const ZPRModuleClass*, const ZPRViewManagerClass*> classes; // Guarded by lock.
};

Registry& registry()
{
    // A function-local static, so it is built once, thread-safely, on first use.
    static Registry s_registry;
    return s_registry;
}

} // namespace

std::string ZPRComponentNameOfClass(const ZPRModuleClass& moduleClass)
{
    std::string name = moduleClass.declaredModuleName.empty() ? moduleClass.className : moduleClass.declaredModuleName;
    constexpr std::string_view kSuffix = "Manager";
    // For example, "SliderManager" gives "Slider"; a name without the suffix is kept whole.
    if (name.ends_with(kSuffix))
        name.resize(name.size() - kSuffix.size());
    return name;
}

const ZPRViewManagerClass* ZPRViewManagerClassFor(const ZPRModuleClass& moduleClass)
{
    Registry& classes = registry();
    std::lock_guard lock(classes.lock);
    auto found = classes.classes.find(&moduleClass);
    return found == classes.classes.end() ? nullptr : found->second;
}

const ZPRPropDeclaration<View>* ZPRFindViewProp(const ZPRViewManagerClass& managerClass, std::string_view name)
{
    // The nearest class is searched first, so a subclass entry hides a superclass prop of the same
    // name; the base's null superclass ends the walk.
    for (const ZPRViewManagerClass* walk = &managerClass; walk; walk = walk->superclass) {
        if (const auto* declaration = ZPRFindPropDeclaration(*walk->viewProps, name))
            return declaration;
    }
    return nullptr;
}

const ZPRPropDeclaration<ZPRShadowView>* ZPRFindShadowProp(const ZPRViewManagerClass& managerClass, std::string_view name)
{
    for (const ZPRViewManagerClass* walk = &managerClass; walk; walk = walk->superclass) {
        if (const auto* declaration = ZPRFindPropDeclaration(*walk->shadowProps, name))
            return declaration;
    }
    return nullptr;
}

namespace detail {

void recordViewManagerClass(const ZPRViewManagerClass& viewManagerClass)
{
    Registry& classes = registry();
    std::lock_guard lock(classes.lock);
    // emplace leaves an existing entry in place, so a second record for the same module class is
    // ignored.
    classes.classes.emplace(viewManagerClass.moduleClass, &viewManagerClass);
}

const ZPRViewPropDeclarations& emptyViewPropDeclarations()
{
    static const ZPRViewPropDeclarations s_empty;
    return s_empty;
}

const ZPRShadowPropDeclarations& emptyShadowPropDeclarations()
{
    static const ZPRShadowPropDeclarations s_empty;
    return s_empty;
}

} // namespace detail

} // namespace zephra
