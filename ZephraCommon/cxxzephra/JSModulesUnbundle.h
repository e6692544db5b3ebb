#pragma once

// A bundle whose modules are fetched one at a time, by module id, when the script requires them.

#include <cstdint>
#include <ios>
#include <string>

namespace zephra {

class JSModulesUnbundle {
public:
    struct Module {
        std::string name;
        std::string code;
    };

    virtual ~JSModulesUnbundle() = default;
    // Throws RAMBundleError when the module is missing or cannot be read.
    virtual Module moduleForId(uint32_t moduleId) = 0;
};

// An I/O failure while reading a RAM bundle. what() is the message alone (the standard library
// would append the error category's text).
class RAMBundleError final : public std::ios_base::failure {
public:
    explicit RAMBundleError(const std::string& message)
        : std::ios_base::failure(message)
        , m_message(message)
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace zephra
