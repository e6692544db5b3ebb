// Set-Cookie values and cookie dates. The input's lines are Set-Cookie values received, in turn,
// from one of a few URLs (chosen by the first byte). Whatever they hold, the store keeps only
// cookies the URL may set, and the Cookie header it makes never carries a control character or a
// cookie of another domain, path or an insecure channel.

#include "Libraries/Network/ZPRCookieStore.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using zephra::URL;
using zephra::ZPRCookie;
using zephra::ZPRCookieStore;

// A control character other than a tab (which a header value may hold) could end the header.
bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const URL urls[] = {
        *URL::parse("https://www.example.com/a/b/page"),
        *URL::parse("http://example.com/"),
        *URL::parse("https://192.168.0.1/x"),
        *URL::parse("https://sub.shop.example.co.uk"),
    };
    if (size == 0)
        return 0;
    const URL& url = urls[data[0] % std::size(urls)];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // 2026-01-01, so dates on either side of it are in the past or the future.
    const auto now = ZPRCookieStore::Clock::from_time_t(1767225600);

    ZPRCookieStore store;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        (void)ZPRCookieStore::parseCookieDate(line);
        if (auto cookie = ZPRCookieStore::parseSetCookie(line, now)) {
            FUZZ_CHECK(!cookie->name.empty(), "a cookie without a name was parsed");
            FUZZ_CHECK(!hasControlCharacter(cookie->name) && !hasControlCharacter(cookie->value),
                "a parsed cookie holds a control character");
            FUZZ_CHECK(cookie->path.empty() || cookie->path.front() == '/', "a cookie path does not start with /");
        }
        store.setCookieFromHeader(url, line, now);
    }

    std::string host(*url.host());
    for (const ZPRCookie& cookie : store.cookies(now)) {
        FUZZ_CHECK(ZPRCookieStore::domainMatches(host, cookie.domain), "a stored cookie is for a domain the URL may not set");
        FUZZ_CHECK(!cookie.expiry || *cookie.expiry > now, "an expired cookie is kept");
        FUZZ_CHECK(!cookie.secure || url.scheme() == "https", "a Secure cookie was set over an insecure channel");
        FUZZ_CHECK(!cookie.path.empty() && cookie.path.front() == '/', "a stored cookie has no path");
    }
    if (auto header = store.cookieHeaderForURL(url, now))
        FUZZ_CHECK(!hasControlCharacter(*header), "a Cookie header holds a control character");
    // Another site gets none of these cookies.
    FUZZ_CHECK(!store.cookieHeaderForURL(*URL::parse("https://other.test/"), now), "a cookie went to another site");
    return 0;
}
