#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <utility>
#include <variant>

namespace zephra {

// A value or the Error that prevented it. Check ok() (or test the result as a bool) before value();
// asking for the value of a failed result, or the error of a successful one, throws
// std::bad_variant_access.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_storage); }
    const T& value() const& { return std::get<0>(m_storage); }
    T&& value() && { return std::get<0>(std::move(m_storage)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(m_storage); }

private:
    std::variant<T, Error> m_storage;
};

// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_optional_access on success.
    const Error& error() const { return m_error.value(); }

private:
    std::optional<Error> m_error;
};

} // namespace zephra
