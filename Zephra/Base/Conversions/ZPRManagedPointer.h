#pragma once

// Typed argument structures: a module method may declare a parameter of a type such as
// JS::NativeAlertManager::Args, a typed view of the dictionary the script passed, whose accessors
// read named keys when the module calls them. The conversion makes the structure and hands it over
// in a ZPRManagedPointer, which shares its ownership.
//
// Threading: plain values; share read-only.

#include "dynamic/dynamic.h"

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace zephra {

// Base of every typed argument structure: holds the script's value (null for nil).
class ZPRTypedArgument {
public:
    ZPRTypedArgument() = default;
    explicit ZPRTypedArgument(dynamic value)
        : m_value(std::move(value))
    {
    }
    virtual ~ZPRTypedArgument() = default;

    const dynamic& value() const { return m_value; }

protected:
    // The entry under key, or null when absent or the value is not a dictionary.
    const dynamic& entry(std::string_view key) const
    {
        static const dynamic s_null;
        const dynamic* found = m_value.get_ptr(key);
        return found ? *found : s_null;
    }

private:
    dynamic m_value;
};

class ZPRManagedPointer {
public:
    template <typename T>
    explicit ZPRManagedPointer(std::shared_ptr<T> pointer)
        : m_pointer(std::move(pointer))
        , m_type(typeid(T))
    {
    }

    void* voidPointer() const { return m_pointer.get(); }
    std::type_index type() const { return m_type; }
    const std::shared_ptr<void>& pointer() const { return m_pointer; }

private:
    std::shared_ptr<void> m_pointer;
    std::type_index m_type;
};

} // namespace zephra
