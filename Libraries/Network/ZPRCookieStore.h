#pragma once

// Cookies kept in memory, after RFC 6265: "Set-Cookie" header values are parsed and stored under
// the rules of section 5.3, and the "Cookie" header for a URL is made under section 5.4 (domain
// and path matching, expiry, Secure; HttpOnly cookies go only to HTTP requests, which are the only
// kind this store serves). One store is shared by the HTTP handler and the WebSocket module.
//
// Deviation: there is no public suffix list, so a cookie for a whole public suffix ("co.uk") is
// accepted when the response's host lies under it.
//
// Threading: any thread; every method takes the store's lock.

#include "platform/foundation/URL.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

struct ZPRCookie {
    std::string name;
    std::string value;
    std::string domain; // Lower case, without a leading ".".
    std::string path;
    std::optional<std::chrono::system_clock::time_point> expiry; // None: a session cookie.
    bool hostOnly = true;
    bool secure = false;
    bool httpOnly = false;
    std::chrono::system_clock::time_point creation;
};

class ZPRCookieStore {
public:
    using Clock = std::chrono::system_clock;

    // The store shared by the engine's modules.
    static std::shared_ptr<ZPRCookieStore> shared();

    // Stores the cookie of one "Set-Cookie" value received from url; ignores a malformed one or one
    // the URL may not set (a foreign domain). A cookie already expired removes the stored one.
    void setCookieFromHeader(const URL& url, std::string_view setCookieValue, Clock::time_point now = Clock::now());
    // The "Cookie" header value for a request to url ("a=1; b=2"), or nullopt with no cookie.
    std::optional<std::string> cookieHeaderForURL(const URL& url, Clock::time_point now = Clock::now());
    // The unexpired cookies, in storage order.
    std::vector<ZPRCookie> cookies(Clock::time_point now = Clock::now());
    // Deletes every cookie; true when there was one.
    bool clear();

    // The cookie of one "Set-Cookie" value, not yet checked against a URL (section 5.2).
    static std::optional<ZPRCookie> parseSetCookie(std::string_view value, Clock::time_point now);
    // A cookie date (section 5.1.1), or nullopt when the text is not one.
    static std::optional<Clock::time_point> parseCookieDate(std::string_view text);
    static bool domainMatches(std::string_view host, std::string_view domain);
    static bool pathMatches(std::string_view requestPath, std::string_view cookiePath);

private:
    void removeExpiredLocked(Clock::time_point now);

    std::mutex m_lock;
    std::vector<ZPRCookie> m_cookies; // Guarded by m_lock.
};

} // namespace zephra
