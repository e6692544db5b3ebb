#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zephra {

// Sets (or, with nullopt, removes) one environment variable for its lifetime and puts the previous
// value back when destroyed, even when a test fails half-way. For tests; not thread-safe, as the
// process environment is not.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
        : m_name(std::move(name))
    {
        if (const char* previous = std::getenv(m_name.c_str()))
            m_previous = previous;
        set(value);
    }
    ~ScopedEnvironmentVariable() { set(m_previous); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void set(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    const std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace zephra
