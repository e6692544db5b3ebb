/*
 * Builds Error values. The constructor forces userInfo to be an object, and the factories put the
 * description under kLocalizedDescriptionKey. localizedDescription reads that back or falls back
 * to a text built from domain and code.
 */
#include "platform/foundation/Error.h"

#include <cstring>

namespace zephra {

// A non-object userInfo, such as an array, is dropped for an empty object, so lookups need no type
// check on it.
Error::Error(std::string domain, int64_t code, dynamic userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(userInfo.isObject() ? std::move(userInfo) : dynamic::object())
{
}

Error Error::withDescription(std::string domain, int64_t code, std::string description)
{
    return Error(std::move(domain), code, dynamic::object(std::string(kLocalizedDescriptionKey), std::move(description)));
}

Error Error::fromErrno(int errnoValue, std::string_view what, std::string_view path)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in buffer.
    const char* reason = strerror_r(errnoValue, buffer, sizeof(buffer));
    std::string description(what);
    description += ": ";
    description += reason;
    dynamic userInfo = dynamic::object(std::string(kLocalizedDescriptionKey), std::move(description));
    if (!path.empty())
        userInfo.insert(std::string(kFilePathErrorKey), std::string(path));
    return Error(std::string(kPOSIXErrorDomain), errnoValue, std::move(userInfo));
}

std::string Error::localizedDescription() const
{
    // A description that is present but not a string, such as 42, falls through to the generic
    // text.
    if (const dynamic* description = m_userInfo.get_ptr(kLocalizedDescriptionKey); description && description->isString())
        return description->getString();
    return "The operation could not be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

} // namespace zephra
