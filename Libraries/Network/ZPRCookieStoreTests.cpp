/*
 * Checks ZPRCookieStore at a fixed current time, so that expiry depends only on the Max-Age and
 * Expires values. A table of cases fills a fresh store from one or more Set-Cookie values and
 * compares the Cookie header for one URL. Further tests cover ageing and clear, lifetimes beyond
 * the ends of the clock's range, and cookie dates compared as Unix seconds.
 */
#include "Libraries/Network/ZPRCookieStore.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

using Clock = ZPRCookieStore::Clock;

// Every call passes this time explicitly, so no result depends on the real clock.
const Clock::time_point kNow = Clock::from_time_t(1'800'000'000); // 2027-01-15.

URL url(std::string_view text)
{
    // The parse result is dereferenced, so every URL text in these tests must parse.
    return *URL::parse(text);
}

// Each case sets cookies from responses, then asks for the Cookie header of a URL.
TEST(ZPRCookieStore, StoresAndMatchesCookies)
{
    struct Set {
        const char* from;
        const char* header;
    };
    struct Case {
        const char* name;
        std::vector<Set> sets;
        const char* requestURL;
        std::optional<std::string> cookie;
    };
    const Case cases[] = {
        { "hostOnly", { { "http://example.com/", "a=1" } }, "http://example.com/x", "a=1" },
        { "hostOnlyNotForSubdomain", { { "http://example.com/", "a=1" } }, "http://www.example.com/", std::nullopt },
        { "domainCoversSubdomain", { { "http://example.com/", "a=1; Domain=.example.com" } }, "http://www.example.com/", "a=1" },
        { "foreignDomainRefused", { { "http://example.com/", "a=1; Domain=other.com" } }, "http://other.com/", std::nullopt },
        { "domainMustBeSuffixAtDot", { { "http://badexample.com/", "a=1; Domain=example.com" } }, "http://example.com/", std::nullopt },
        { "defaultPathIsDirectory", { { "http://h.test/docs/page", "a=1" } }, "http://h.test/docs/other", "a=1" },
        { "defaultPathExcludesSibling", { { "http://h.test/docs/page", "a=1" } }, "http://h.test/docsx", std::nullopt },
        { "pathPrefixAtSlash", { { "http://h.test/", "a=1; Path=/api" } }, "http://h.test/api/v1", "a=1" },
        { "pathPrefixNotAtSlash", { { "http://h.test/", "a=1; Path=/api" } }, "http://h.test/apiary", std::nullopt },
        { "secureOnlyOverHTTPS", { { "https://h.test/", "a=1; Secure" } }, "http://h.test/", std::nullopt },
        { "secureSentOverHTTPS", { { "https://h.test/", "a=1; Secure" } }, "https://h.test/", "a=1" },
        { "secureNotSetOverHTTP", { { "http://h.test/", "a=1; Secure" } }, "https://h.test/", std::nullopt },
        { "httpOnlyGoesToHTTP", { { "http://h.test/", "a=1; HttpOnly" } }, "http://h.test/", "a=1" },
        { "expiredByMaxAge", { { "http://h.test/", "a=1; Max-Age=0" } }, "http://h.test/", std::nullopt },
        { "expiredByDate", { { "http://h.test/", "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT" } }, "http://h.test/", std::nullopt },
        { "futureDate", { { "http://h.test/", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT" } }, "http://h.test/", "a=1" },
        { "maxAgeWinsOverExpires", { { "http://h.test/", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Max-Age=-1" } }, "http://h.test/", std::nullopt },
        { "replacedByName", { { "http://h.test/", "a=1" }, { "http://h.test/", "a=2" } }, "http://h.test/", "a=2" },
        { "deletedByExpiry", { { "http://h.test/", "a=1" }, { "http://h.test/", "a=; Max-Age=0" } }, "http://h.test/", std::nullopt },
        { "longerPathFirst", { { "http://h.test/", "a=1; Path=/" }, { "http://h.test/", "b=2; Path=/x" } }, "http://h.test/x/y", "b=2; a=1" },
        { "olderFirst", { { "http://h.test/", "a=1" }, { "http://h.test/", "b=2" } }, "http://h.test/", "a=1; b=2" },
        { "noEqualsIgnored", { { "http://h.test/", "justtext" } }, "http://h.test/", std::nullopt },
        { "controlCharacterRefused", { { "http://h.test/", "a=1\x01" } }, "http://h.test/", std::nullopt },
        { "ipHostOnly", { { "http://127.0.0.1/", "a=1; Domain=0.0.1" } }, "http://127.0.0.1/", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case keeps one case's cookies out of the next.
        ZPRCookieStore store;
        for (const Set& set : c.sets)
            store.setCookieFromHeader(url(set.from), set.header, kNow);
        EXPECT_EQ(store.cookieHeaderForURL(url(c.requestURL), kNow), c.cookie);
    }
}

TEST(ZPRCookieStore, SessionAndExpiringCookiesAgeAndClear)
{
    ZPRCookieStore store;
    store.setCookieFromHeader(url("http://h.test/"), "session=1", kNow);
    // Max-Age=60 sets the expiry to kNow + 60 s.
    store.setCookieFromHeader(url("http://h.test/"), "brief=2; Max-Age=60", kNow);
    EXPECT_EQ(store.cookieHeaderForURL(url("http://h.test/"), kNow + std::chrono::seconds(59)), "session=1; brief=2");
    // At exactly 60 s the expiry equals now, which counts as passed.
    EXPECT_EQ(store.cookieHeaderForURL(url("http://h.test/"), kNow + std::chrono::seconds(60)), "session=1");
    EXPECT_TRUE(store.clear());
    // The second clear finds nothing and returns false.
    EXPECT_FALSE(store.clear());
    EXPECT_EQ(store.cookieHeaderForURL(url("http://h.test/"), kNow), std::nullopt);
}

TEST(ZPRCookieStore, LifetimesPastTheClocksRange)
{
    // The clock counts from 1677 to 2262. Times outside once wrapped around: far-future cookies
    // were dropped as expired, and a cookie dated 1601 was kept rather than removing the old one.
    ZPRCookieStore store;
    // The huge Max-Age is capped at the clock's end instead of overflowing.
    store.setCookieFromHeader(url("http://h.test/"), "long=1; Max-Age=99999999999999999999", kNow);
    // Year 9999 lies past the clock's end, so it becomes the clock's last moment.
    store.setCookieFromHeader(url("http://h.test/"), "far=2; Expires=Fri, 31 Dec 9999 23:59:59 GMT", kNow);
    store.setCookieFromHeader(url("http://h.test/"), "gone=3", kNow);
    // Year 1601 lies before the clock's start, so it becomes the first moment, counts as expired
    // and deletes the "gone" stored just above.
    store.setCookieFromHeader(url("http://h.test/"), "gone=3; Expires=Mon, 01 Jan 1601 00:00:00 GMT", kNow);
    const auto later = kNow + std::chrono::hours(24 * 365 * 200);
    // The cookies long and far share a path and a creation time, so they come in storage order.
    EXPECT_EQ(store.cookieHeaderForURL(url("http://h.test/"), later), "long=1; far=2");
}

TEST(ZPRCookieStore, ParsesCookieDates)
{
    struct Case {
        const char* text;
        std::optional<time_t> seconds;
    };
    // Expected values are Unix seconds in UTC. "Oct 2015 07:28:00" has no day, "31 Feb 2015
    // 25:00:00" fails on its hour, and the 20-digit run fits no field and is skipped.
    const Case cases[] = {
        { "Wed, 21 Oct 2015 07:28:00 GMT", 1445412480 },
        { "Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480 },
        { "Wed Oct 21 07:28:00 2015", 1445412480 },
        { "21 Oct 1970 00:00:00", 25315200 },
        { "Oct 2015 07:28:00", std::nullopt },
        { "31 Feb 2015 25:00:00", std::nullopt },
        { "", std::nullopt },
        // A run of digits too long for any field is skipped (it once overflowed while being read).
        { "12345678901234567890 21 Oct 2015 07:28:00", 1445412480 },
        { "Wed, 21 Oct 99999999999 07:28:00 GMT", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = ZPRCookieStore::parseCookieDate(c.text);
        // Presence is compared first, so values are compared only when both exist.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_EQ(Clock::to_time_t(*parsed), *c.seconds);
        }
    }
}

} // namespace
} // namespace zephra
