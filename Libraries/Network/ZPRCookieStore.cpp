/*
 * Keeps cookies in memory, turning Set-Cookie values into stored cookies and stored cookies into a
 * Cookie header under RFC 6265. setCookieFromHeader runs parseSetCookie, which uses
 * parseCookieDate for Expires. It then checks the cookie against the response URL with
 * domainMatches and defaultPath, and replaces or appends it in m_cookies. cookieHeaderForURL drops
 * expired cookies, picks those whose domain, path and Secure flag fit the URL, and orders them.
 * Every method that touches m_cookies holds m_lock, and shared hands out one store built on first
 * use.
 */
#include "Libraries/Network/ZPRCookieStore.h"

#include "Libraries/Network/URLRequest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <ctime>

namespace zephra {

namespace {

bool isIPAddress(std::string_view host)
{
    // A host in square brackets counts as an IPv6 literal without further checks. Any other host
    // is an IP address only when inet_pton reads it as IPv4.
    std::string text(host);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        return true;
    in_addr address4 {};
    return inet_pton(AF_INET, text.c_str(), &address4) == 1;
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.1.4: the directory of the request path.
std::string defaultPath(std::string_view requestPath)
{
    // Examples: "/docs/page" gives "/docs", "/page" gives "/", and an empty or relative path gives
    // "/".
    if (requestPath.empty() || requestPath.front() != '/')
        return "/";
    size_t lastSlash = requestPath.rfind('/');
    if (lastSlash == 0)
        return "/";
    return std::string(requestPath.substr(0, lastSlash));
}

bool isDelimiter(char c)
{
    // Tab and every printable ASCII character that is not a letter, a digit or ":". So "07:28:00"
    // stays one token, while "21-Oct-15" splits into three.
    auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// Reads 1 to maxDigits leading digits of token; nullopt when there are none or too many.
std::optional<int> leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits, std::string_view* rest = nullptr)
{
    // The digit count must lie between minDigits and maxDigits. Example: "07:28" with limits 1 and
    // 2 gives 7 with rest ":28"; "123" with maxDigits 2 gives nullopt.
    size_t digits = 0;
    int value = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits]))) {
        // Past maxDigits the token is refused: count the digits without overflowing the value.
        if (digits < maxDigits)
            value = value * 10 + (token[digits] - '0');
        ++digits;
    }
    if (digits < minDigits || digits > maxDigits)
        return std::nullopt;
    if (rest)
        *rest = token.substr(digits);
    return value;
}

} // namespace

std::shared_ptr<ZPRCookieStore> ZPRCookieStore::shared()
{
    // A function-local static is built once, on the first call, with thread-safe initialisation,
    // so every call returns the same store.
    static const std::shared_ptr<ZPRCookieStore> s_store = std::make_shared<ZPRCookieStore>();
    return s_store;
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.1.1
std::optional<ZPRCookieStore::Clock::time_point> ZPRCookieStore::parseCookieDate(std::string_view text)
{
    std::optional<int> hour, minute, second, dayOfMonth, month, year;
    static constexpr std::string_view kMonths[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    size_t position = 0;
    // Each pass takes one token between delimiters and offers it to the fields in the order time,
    // day of month, month, year. A field once found is never replaced, and a token that fits none
    // is ignored.
    while (position < text.size()) {
        while (position < text.size() && isDelimiter(text[position]))
            ++position;
        size_t end = position;
        while (end < text.size() && !isDelimiter(text[end]))
            ++end;
        std::string_view token = text.substr(position, end - position);
        position = end;
        if (token.empty())
            continue;
        // 2.1. time: hms-time.
        if (!hour) {
            std::string_view rest;
            // Characters after the seconds' digits are not checked, so "07:28:00Z" still sets the
            // time.
            auto h = leadingNumber(token, 1, 2, &rest);
            if (h && !rest.empty() && rest.front() == ':') {
                auto m = leadingNumber(rest.substr(1), 1, 2, &rest);
                if (m && !rest.empty() && rest.front() == ':') {
                    auto s = leadingNumber(rest.substr(1), 1, 2, &rest);
                    if (s) {
                        hour = h, minute = m, second = s;
                        continue;
                    }
                }
            }
        }
        // 2.2. day-of-month.
        if (!dayOfMonth) {
            if (auto day = leadingNumber(token, 1, 2)) {
                dayOfMonth = day;
                continue;
            }
        }
        // 2.3. month.
        if (!month && token.size() >= 3) {
            // Only the first three letters count, so "October" and "Oct" both give 10, while "Wed"
            // matches no month.
            std::string prefix = asciiLowercase(token.substr(0, 3));
            auto found = std::find(std::begin(kMonths), std::end(kMonths), prefix);
            if (found != std::end(kMonths)) {
                month = static_cast<int>(found - std::begin(kMonths)) + 1;
                continue;
            }
        }
        // 2.4. year.
        if (!year) {
            // Two to four digits. "2015" reaches this step only because the day of month allows at
            // most two digits.
            if (auto value = leadingNumber(token, 2, 4)) {
                year = value;
                continue;
            }
        }
    }
    // Two-digit years: 70–99 become 1970–1999 and 0–69 become 2000–2069, so "21-Oct-15" falls in
    // 2015.
    if (year && *year >= 70 && *year <= 99)
        *year += 1900;
    if (year && *year >= 0 && *year <= 69)
        *year += 2000;
    if (!hour || !dayOfMonth || !month || !year)
        return std::nullopt;
    // Minute and second are set only together with hour, so the hour check above covers them.
    if (*dayOfMonth < 1 || *dayOfMonth > 31 || *year < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    std::tm parts {};
    parts.tm_year = *year - 1900;
    parts.tm_mon = *month - 1;
    parts.tm_mday = *dayOfMonth;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    // timegm reads the fields as UTC, with no local time zone applied.
    time_t seconds = timegm(&parts);
    // The clock spans 1677 to 2262: a date outside is the clock's first or last moment.
    if (seconds > std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count())
        return Clock::time_point::max();
    if (seconds < std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::min()).count())
        return Clock::time_point::min();
    return Clock::from_time_t(seconds);
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.1.3
bool ZPRCookieStore::domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.'
        && !isIPAddress(host);
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.1.4
bool ZPRCookieStore::pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    // Example: cookie path "/api" matches "/api" and "/api/v1" but not "/apiary", and "/" matches
    // every path. After starts_with, a request path of equal length would already have returned
    // above, so the index below lies inside it.
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.2
std::optional<ZPRCookie> ZPRCookieStore::parseSetCookie(std::string_view value, Clock::time_point now)
{
    // A cookie holding a control character is refused whole (section 5.2 step 1 of RFC 6265bis).
    if (std::any_of(value.begin(), value.end(), [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }))
        return std::nullopt;
    // Only the text before the first ";" is the name-value pair. A pair without "=" or with an
    // empty name yields no cookie, but an empty value is kept, so "a=" is a cookie.
    size_t semicolon = value.find(';');
    std::string_view pair = value.substr(0, semicolon);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    ZPRCookie cookie;
    cookie.name = std::string(trimSpacesAndTabs(pair.substr(0, equals)));
    cookie.value = std::string(trimSpacesAndTabs(pair.substr(equals + 1)));
    if (cookie.name.empty())
        return std::nullopt;
    cookie.creation = now;
    std::optional<Clock::time_point> maxAgeExpiry, expiresExpiry;
    std::string_view attributes = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
    while (!attributes.empty()) {
        // Unknown attributes and unusable values are skipped. For a repeated attribute, the last
        // usable one wins.
        size_t next = attributes.find(';');
        std::string_view attribute = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
        size_t attributeEquals = attribute.find('=');
        std::string name = asciiLowercase(trimSpacesAndTabs(attribute.substr(0, attributeEquals)));
        std::string_view attributeValue = attributeEquals == std::string_view::npos ? std::string_view() : trimSpacesAndTabs(attribute.substr(attributeEquals + 1));
        if (name == "expires") {
            if (auto date = parseCookieDate(attributeValue))
                expiresExpiry = date;
        } else if (name == "max-age") {
            std::string_view digits = attributeValue;
            // Example: "60" gives now + 60 s. "0" or any negative value gives the clock's first
            // moment, which counts as expired. "-" alone, or "6x", is ignored.
            bool negative = !digits.empty() && digits.front() == '-';
            if (negative)
                digits.remove_prefix(1);
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                continue;
            // Saturate: a huge Max-Age means "for as long as can be said", up to the clock's end.
            const int64_t limit = std::min<int64_t>(int64_t { 1 } << 40,
                std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count());
            // The cap keeps seconds * 10 from overflowing and keeps now + seconds at or before the
            // clock's last moment; 2^40 s is more than 30,000 years.
            int64_t seconds = 0;
            for (char c : digits)
                seconds = std::min<int64_t>(seconds * 10 + (c - '0'), limit);
            maxAgeExpiry = negative || seconds == 0 ? Clock::time_point::min() : now + std::chrono::seconds(seconds);
        } else if (name == "domain") {
            // A leading "." is dropped, so ".example.com" and "example.com" store the same domain.
            // An empty value leaves the domain empty, and the cookie becomes host-only.
            std::string_view domain = attributeValue;
            if (!domain.empty() && domain.front() == '.')
                domain.remove_prefix(1);
            if (!domain.empty())
                cookie.domain = asciiLowercase(domain);
        } else if (name == "path") {
            // A Path that does not start with "/" is ignored, and setCookieFromHeader then uses
            // the default path.
            if (!attributeValue.empty() && attributeValue.front() == '/')
                cookie.path = std::string(attributeValue);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    // Max-Age wins over Expires (section 5.3 step 3).
    cookie.expiry = maxAgeExpiry ? maxAgeExpiry : expiresExpiry;
    return cookie;
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.3
void ZPRCookieStore::setCookieFromHeader(const URL& url, std::string_view setCookieValue, Clock::time_point now)
{
    // A URL without a host cannot own cookies, so nothing is stored.
    if (!url.host())
        return;
    std::optional<ZPRCookie> parsed = parseSetCookie(setCookieValue, now);
    if (!parsed)
        return;
    ZPRCookie cookie = std::move(*parsed);
    // The host is lowered to compare with the lower-case stored domains.
    std::string host = asciiLowercase(*url.host());
    // 6. A Domain attribute must cover the request's host; without one the cookie is host-only.
    if (cookie.domain.empty()) {
        cookie.hostOnly = true;
        cookie.domain = host;
    } else {
        // Example: a response from "example.com" with Domain=other.com is dropped here. With
        // Domain=example.com, the cookie also goes to subdomains.
        if (!domainMatches(host, cookie.domain))
            return;
        cookie.hostOnly = false;
    }
    // 7. Path.
    if (cookie.path.empty())
        cookie.path = defaultPath(url.path());
    // 8. A Secure cookie may be set only over a secure channel (RFC 6265bis section 5.7 step 8).
    if (cookie.secure && url.scheme() != "https")
        return;
    // Every check that can refuse the cookie runs before the lock, so a refused cookie never
    // touches a stored one.
    std::lock_guard guard(m_lock);
    // 11. Replace an old cookie of the same name, domain and path, keeping its creation time.
    auto old = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const ZPRCookie& stored) {
        return stored.name == cookie.name && stored.domain == cookie.domain && stored.path == cookie.path;
    });
    if (old != m_cookies.end()) {
        // The replacing cookie inherits the old creation time, so it keeps its place in the header
        // order, which sorts older cookies first.
        cookie.creation = old->creation;
        m_cookies.erase(old);
    }
    // 12. An expired cookie only removes the old one.
    if (cookie.expiry && *cookie.expiry <= now)
        return;
    // New and replacing cookies go to the end, which is the storage order that cookies returns.
    m_cookies.push_back(std::move(cookie));
}

void ZPRCookieStore::removeExpiredLocked(Clock::time_point now)
{
    // The caller holds m_lock. Session cookies, having no expiry, are never removed here, and an
    // expiry equal to now counts as passed.
    std::erase_if(m_cookies, [&](const ZPRCookie& cookie) { return cookie.expiry && *cookie.expiry <= now; });
}

// https://www.rfc-editor.org/rfc/rfc6265#section-5.4
std::optional<std::string> ZPRCookieStore::cookieHeaderForURL(const URL& url, Clock::time_point now)
{
    if (!url.host())
        return std::nullopt;
    std::string host = asciiLowercase(*url.host());
    std::string path = url.path().empty() ? "/" : url.path();
    // Here "https" and "wss" count as secure, while storing a Secure cookie requires "https".
    bool secureChannel = url.scheme() == "https" || url.scheme() == "wss";
    // Matches are copied out so that sorting and joining run after the lock is released.
    std::vector<ZPRCookie> matching;
    {
        std::lock_guard guard(m_lock);
        // Expired cookies are removed from the store itself, not only left out of the header.
        removeExpiredLocked(now);
        for (const ZPRCookie& cookie : m_cookies) {
            // A host-only cookie needs the exact host; a domain cookie also fits subdomains.
            bool domainOK = cookie.hostOnly ? host == cookie.domain : domainMatches(host, cookie.domain);
            if (domainOK && pathMatches(path, cookie.path) && (!cookie.secure || secureChannel))
                matching.push_back(cookie);
        }
    }
    if (matching.empty())
        return std::nullopt;
    // 2. Longer paths first; among equal paths, older cookies first.
    std::stable_sort(matching.begin(), matching.end(), [](const ZPRCookie& a, const ZPRCookie& b) {
        // Example: paths "/x" and "/" give "b=2; a=1". Cookies with equal path length and creation
        // time keep their storage order, because the sort is stable.
        if (a.path.size() != b.path.size())
            return a.path.size() > b.path.size();
        return a.creation < b.creation;
    });
    std::string header;
    for (const ZPRCookie& cookie : matching) {
        if (!header.empty())
            header += "; ";
        // Names and values are joined as stored, without quoting or escaping.
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

std::vector<ZPRCookie> ZPRCookieStore::cookies(Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    // Expired cookies are removed before the copy is returned.
    removeExpiredLocked(now);
    return m_cookies;
}

bool ZPRCookieStore::clear()
{
    std::lock_guard guard(m_lock);
    // Reports whether the store held any cookie, expired ones included.
    bool hadCookies = !m_cookies.empty();
    m_cookies.clear();
    return hadCookies;
}

} // namespace zephra
