#pragma once

#include "dynamic/dynamic.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zephra {

// User-info key of the text shown to people for an error.
inline constexpr std::string_view kLocalizedDescriptionKey = "LocalizedDescription";
// User-info key of the file path an error is about.
inline constexpr std::string_view kFilePathErrorKey = "FilePath";
// Domain of errors whose code is a POSIX errno value.
inline constexpr std::string_view kPOSIXErrorDomain = "POSIXErrorDomain";

// A failure described by a domain, an integer code meaningful within that domain, and a user-info
// object with further details (its description under kLocalizedDescriptionKey, stacks, paths).
// A plain value: copy it, pass it between threads, keep it.
class Error {
public:
    // userInfo should be an object; anything else is replaced by an empty object.
    Error(std::string domain, int64_t code, dynamic userInfo = dynamic::object());

    // An error whose user info holds description under kLocalizedDescriptionKey.
    static Error withDescription(std::string domain, int64_t code, std::string description);
    // A POSIX error for errnoValue: the description is "<what>: <strerror text>", and path (when
    // given) goes under kFilePathErrorKey.
    static Error fromErrno(int errnoValue, std::string_view what, std::string_view path = {});

    const std::string& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    const dynamic& userInfo() const { return m_userInfo; }

    // The user info's kLocalizedDescriptionKey when it is a string, else a generic text naming the
    // domain and code: "The operation could not be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;

private:
    std::string m_domain;
    int64_t m_code;
    dynamic m_userInfo;
};

} // namespace zephra
