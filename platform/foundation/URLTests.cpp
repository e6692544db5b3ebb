#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zephra {
namespace {

using std::nullopt;
using Text = std::optional<std::string>;

struct ParseCase {
    const char* name;
    std::string_view text;
    Text absolute; // nullopt: invalid.
    std::string scheme = {};
    Text host = {};
    std::optional<uint16_t> port = {};
    std::string path = {};
    Text query = {};
    Text fragment = {};
};

TEST(URL, Parse)
{
    const ParseCase cases[] = {
        { "full", "HTTP://Example.com:8080/a/b/../c?x=1&y=%20#frag", "http://Example.com:8080/a/c?x=1&y=%20#frag", "http", "Example.com", 8080, "/a/c", "x=1&y=%20", "frag" },
        { "noPath", "https://host?q#f", "https://host/?q#f", "https", "host", nullopt, "/", "q", "f" },
        { "emptyQuery", "http://h/a/.?", "http://h/a/?", "http", "h", nullopt, "/a/", "" },
        { "emptyFragment", "http://h/b#", "http://h/b#", "http", "h", nullopt, "/b", nullopt, "" },
        { "emptyQueryAndFragment", "http://h?#", "http://h/?#", "http", "h", nullopt, "/", "", "" },
        { "ipv6", "http://[::1]:80/", "http://[::1]:80/", "http", "[::1]", 80, "/" },
        { "customScheme", "zephra-app://screen/detail", "zephra-app://screen/detail", "zephra-app", "screen", nullopt, "/detail" },
        { "emptyAuthority", "myapp:///path", "myapp:///path", "myapp", nullopt, nullopt, "/path" },
        { "file", "file:///tmp/a%20b", "file:///tmp/a%20b", "file", nullopt, nullopt, "/tmp/a%20b" },
        { "fileLocalhost", "file://localhost/etc/hosts", "file:///etc/hosts", "file", nullopt, nullopt, "/etc/hosts" },
        { "mailto", "mailto:someone@example.com?subject=hi", "mailto:someone@example.com?subject=hi", "mailto", nullopt, nullopt, "someone@example.com", "subject=hi" },
        { "data", "data:text/plain;base64,aGk=", "data:text/plain;base64,aGk=", "data", nullopt, nullopt, "text/plain;base64,aGk=" },
        { "aboutUpperScheme", "ABOUT:blank#top", "about:blank#top", "about", nullopt, nullopt, "blank", nullopt, "top" },
        { "encodedUnicode", "http://h/caf%C3%A9", "http://h/caf%C3%A9", "http", "h", nullopt, "/caf%C3%A9" },
        { "space", "http://h/a b", nullopt },
        { "rawUnicode", "http://h/caf\xC3\xA9", nullopt },
        { "badEscape", "http://h/%zz", nullopt },
        { "cutEscape", "http://h/%4", nullopt },
        { "twoFragments", "http://h/#a#b", nullopt },
        { "controlCharacter", std::string_view("http://h/\n", 10), nullopt },
        { "nul", std::string_view("http://h/\0x", 11), nullopt },
        { "empty", "", nullopt },
        { "noScheme", "/abs/path", nullopt },
        { "relative", "a/b", nullopt },
        { "schemeStartsWithDigit", "1http://h/", nullopt },
        { "noHost", "http://", nullopt },
        { "portTooLarge", "http://h:99999/", nullopt },
        { "portNotNumber", "http://h:port/", nullopt },
        { "otherFileHost", "file://server/share", nullopt },
        { "brackets", "http://h/<script>", nullopt },
        { "hostEncodesNonASCII", "http://h%EE/", nullopt },
        // Decoded, the host is read as it would be written plainly, so the text parses to itself.
        { "hostEncodesADigit", "http://%33/", "http://0.0.0.3/", "http", "0.0.0.3", nullopt, "/" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto url = URL::parse(c.text);
        ASSERT_EQ(url.has_value(), c.absolute.has_value()) << (url ? url->absoluteString() : "");
        if (!url)
            continue;
        EXPECT_EQ(url->absoluteString(), *c.absolute);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        // Parsing a URL's own text changes nothing.
        auto again = URL::parse(url->absoluteString());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->absoluteString(), url->absoluteString());
        EXPECT_EQ(again->query(), url->query());
        EXPECT_EQ(again->fragment(), url->fragment());
    }
}

TEST(URL, UserAndPassword)
{
    auto url = URL::parse("ftp://me:se%40cret@files.example/pub");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "me");
    EXPECT_EQ(url->password(), "se%40cret");
    EXPECT_EQ(url->host(), "files.example");
}

TEST(URL, ResolveRelativeReferences)
{
    // Base and expectations from the examples of RFC 3986 section 5.4.
    auto base = URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    struct Case {
        std::string_view reference;
        Text resolved;
    };
    const Case cases[] = {
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g/" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "#", "http://a/b/c/d;p?q#" },
        { "?", "http://a/b/c/d;p?" },
        { "g?", "http://a/b/c/g?" },
        { "g#", "http://a/b/c/g#" },
        { "//g?#", "http://g/?#" },
        { "g?y#s", "http://a/b/c/g?y#s" },
        { "", "http://a/b/c/d;p?q" },
        { "..", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../../../g", "http://a/g" },
        { "https://other/x", "https://other/x" },
        { "mailto:x@y", "mailto:x@y" },
        { "g h", nullopt },
        { "%zz", nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.reference);
        auto url = base->resolve(c.reference);
        ASSERT_EQ(url.has_value(), c.resolved.has_value()) << (url ? url->absoluteString() : "");
        if (url) {
            EXPECT_EQ(url->absoluteString(), *c.resolved);
        }
    }

    auto withFragment = URL::parse("http://a/b#old");
    ASSERT_TRUE(withFragment);
    EXPECT_EQ(withFragment->resolve("#new")->absoluteString(), "http://a/b#new");
    EXPECT_EQ(withFragment->resolve("#new")->fragment(), "new");
    EXPECT_EQ(withFragment->resolve("")->fragment(), nullopt);

    auto opaque = URL::parse("mailto:x@y");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->resolve("other"));
    EXPECT_EQ(opaque->resolve("#f")->absoluteString(), "mailto:x@y#f");
    EXPECT_EQ(URL::parse("img/a.png", *URL::parse("file:///app/main.jsbundle"))->filePath(), "/app/img/a.png");
}

TEST(URL, FileURLsAndPaths)
{
    struct Case {
        std::string_view path;
        std::string absolute;
    };
    const Case cases[] = {
        { "/tmp/plain.txt", "file:///tmp/plain.txt" },
        { "/tmp/with space/and%percent", "file:///tmp/with%20space/and%25percent" },
        { "/tmp/caf\xC3\xA9/\xE6\x97\xA5.json", "file:///tmp/caf%C3%A9/%E6%97%A5.json" },
        { "/tmp/q?h#", "file:///tmp/q%3Fh%23" },
        { "/dir/", "file:///dir/" },
        { "/", "file:///" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        URL url = URL::fileURLWithPath(c.path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.absoluteString(), c.absolute);
        EXPECT_EQ(url.filePath(), std::string(c.path));
        ASSERT_TRUE(URL::parse(url.absoluteString()));
        EXPECT_EQ(URL::parse(url.absoluteString())->filePath(), std::string(c.path));
    }

    std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(URL::fileURLWithPath("rel/x").filePath(), current + "/rel/x");
    EXPECT_EQ(URL::fileURLWithPath("").filePath(), current + "/");
    EXPECT_EQ(URL::parse("https://h/a%20b")->filePath(), nullopt);
}

TEST(URL, PercentEncoding)
{
    struct Case {
        std::string_view text;
        URLComponent component;
        std::string encoded;
    };
    const Case cases[] = {
        { "a b/c?d#e", URLComponent::Path, "a%20b/c%3Fd%23e" },
        { "a b/c?d#e", URLComponent::PathSegment, "a%20b%2Fc%3Fd%23e" },
        { "k=v&x=1+2", URLComponent::Query, "k=v&x=1+2" },
        { "k=v&x=1+2", URLComponent::QueryItem, "k%3Dv%26x%3D1%2B2" },
        { "caf\xC3\xA9 100%", URLComponent::Any, "caf%C3%A9%20100%25" },
        { "user:name@", URLComponent::User, "user%3Aname%40" },
        { "[::1]:80", URLComponent::Host, "[::1]:80" },
        { "-._~", URLComponent::PathSegment, "-._~" },
        { std::string_view("\0\x7f", 2), URLComponent::Any, "%00%7F" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(percentEncode(c.text, c.component), c.encoded);
        EXPECT_EQ(percentDecode(c.encoded), std::string(c.text));
    }

    struct DecodeCase {
        std::string_view text;
        Text decoded;
    };
    const DecodeCase decodeCases[] = {
        { "%41%62c", "Abc" },
        { "%e6%97%a5", "\xE6\x97\xA5" },
        { "plus+stays", "plus+stays" },
        { "%FF", "\xFF" },
        { "%", nullopt },
        { "%4", nullopt },
        { "%4g", nullopt },
        { "ok%", nullopt },
    };
    for (auto& c : decodeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentDecode(c.text), c.decoded);
    }

    // Text that is not a valid URL becomes one once encoded.
    auto encoded = percentEncode("http://h/a b/caf\xC3\xA9", URLComponent::Any);
    ASSERT_TRUE(URL::parse(encoded));
    EXPECT_EQ(URL::parse(encoded)->path(), "/a%20b/caf%C3%A9");
}

} // namespace
} // namespace zephra
