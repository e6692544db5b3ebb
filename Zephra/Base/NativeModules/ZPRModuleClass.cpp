/*
 * Keeps the process-wide registry of module classes behind a shared mutex: adds take it
 * exclusively and copies take it shared. It also derives names, stripping one leading "ZPR" and
 * cutting a demangled type name down to its last scope part.
 */
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"

#include <cxxabi.h>

#include <cstdlib>
#include <shared_mutex>

namespace zephra {

namespace {

struct ClassList {
    std::shared_mutex lock;
    std::vector<const ZPRModuleClass*> classes; // Guarded by lock.
};

ClassList& classList()
{
    // The list is created with new and never deleted, so it is never destroyed at exit.
    static ClassList* s_list = new ClassList;
    return *s_list;
}

} // namespace

std::string_view ZPRStripNamePrefix(std::string_view name)
{
    if (name.starts_with("ZPR"))
        name.remove_prefix(3);
    return name;
}

std::string ZPRModuleNameOfClass(const ZPRModuleClass& moduleClass)
{
    const std::string& name = moduleClass.declaredModuleName.empty() ? moduleClass.className : moduleClass.declaredModuleName;
    return std::string(ZPRStripNamePrefix(name));
}

void ZPRAddModuleClass(const ZPRModuleClass& moduleClass)
{
    ClassList& list = classList();
    std::unique_lock lock(list.lock);
    list.classes.push_back(&moduleClass);
}

std::vector<const ZPRModuleClass*> ZPRCopyModuleClasses()
{
    ClassList& list = classList();
    std::shared_lock lock(list.lock);
    // The vector of pointers is returned by value, so callers iterate it without holding the lock.
    return list.classes;
}

namespace detail {

std::string demangledClassName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // If demangling fails, the mangled name is kept. Freeing a null result does nothing.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // The class's own name, without its namespaces (template arguments may hold "::" too).
    size_t templateStart = name.find('<');
    // The search for "::" starts at the first '<', so "a::B<c::D>" becomes "B<c::D>". Without a
    // '<', templateStart is npos and the whole name is searched.
    size_t lastSeparator = name.rfind("::", templateStart);
    if (lastSeparator != std::string::npos)
        name.erase(0, lastSeparator + 2);
    return name;
}

} // namespace detail

} // namespace zephra
