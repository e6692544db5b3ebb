#pragma once

// The open table of value conversions by name ("NSString:", "UIColor:", "JS_NativeAlertManager_Args:"):
// each turns a script value into one native type. Exported methods find the conversion for a
// parameter by its declared type name, view properties by theirs; later parts of the engine add
// their own conversions with ZPRRegisterConverter.
//
// Threading: look-ups and registration from any thread. A converter found stays valid for the
// whole process even if another one is registered under its name later.

#include "dynamic/dynamic.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace zephra {

class ZPRConverter {
public:
    template <typename Result>
    static ZPRConverter make(std::function<Result(const dynamic&)> function)
    {
        return ZPRConverter(typeid(Result), std::make_shared<std::function<Result(const dynamic&)>>(std::move(function)));
    }
    template <typename Result>
    static ZPRConverter make(Result (*function)(const dynamic&))
    {
        return make(std::function<Result(const dynamic&)>(function));
    }

    // The native type the conversion produces.
    std::type_index resultType() const { return m_resultType; }
    template <typename Result>
    bool produces() const { return m_resultType == std::type_index(typeid(Result)); }

    // Precondition: produces<Result>(). A null value stands for nil.
    template <typename Result>
    Result convert(const dynamic& value) const
    {
        return (*static_cast<const std::function<Result(const dynamic&)>*>(m_function.get()))(value);
    }

private:
    ZPRConverter(std::type_index resultType, std::shared_ptr<const void> function)
        : m_resultType(resultType)
        , m_function(std::move(function))
    {
    }

    std::type_index m_resultType;
    std::shared_ptr<const void> m_function;
};

// Registers (or replaces) the conversion of that name; the name ends in ":".
void ZPRRegisterConverter(std::string name, ZPRConverter converter);
// The conversion of that name, or null. The engine's own conversions are registered on first use.
std::shared_ptr<const ZPRConverter> ZPRConverterNamed(std::string_view name);

} // namespace zephra
