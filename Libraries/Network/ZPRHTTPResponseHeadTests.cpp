// Response heads as libcurl hands them over, one line at a time with their CR LF: the status line,
// folded fields, the Content-Length the response reports, and trailers after the head.

#include "Libraries/Network/ZPRHTTPResponseHead.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace zephra {
namespace {

// Feeds each line with its CR LF; how many of them ended a head.
int feed(ZPRHTTPResponseHead& head, std::initializer_list<std::string> lines)
{
    int ends = 0;
    for (const std::string& line : lines)
        ends += head.addLine(line + "\r\n") ? 1 : 0;
    return ends;
}

TEST(ZPRHTTPResponseHead, FoldedFieldsJoinTheFieldBefore)
{
    ZPRHTTPResponseHead head;
    EXPECT_EQ(feed(head, { "HTTP/1.1 200 OK", "X-Long: first", "  second", "\tthird:with colon", "Set-Cookie: a=1;", " Path=/",
                             "Content-Type: text/plain", "" }),
        1);
    EXPECT_EQ(head.headers().value("X-Long"), "first second third:with colon");
    // A folded line is no field of its own, even when it holds a colon.
    EXPECT_FALSE(head.headers().value("third"));
    EXPECT_EQ(head.setCookies(), std::vector<std::string> { "a=1; Path=/" });
    EXPECT_EQ(head.headers().value("Content-Type"), "text/plain");
    EXPECT_EQ(head.headers().fields().size(), 3u);
}

TEST(ZPRHTTPResponseHead, RepeatedFieldsJoinAsAList)
{
    ZPRHTTPResponseHead head;
    feed(head, { "HTTP/1.1 200 OK", "Vary: a", "x-empty:", "vary:", "VARY: b", "X-Empty: ", "Set-Cookie: a=1", "Set-Cookie: b=2", "" });
    EXPECT_EQ(head.headers().value("Vary"), "a, b");
    EXPECT_EQ(head.headers().value("X-Empty"), "");
    EXPECT_EQ(head.headers().value("Set-Cookie"), "a=1, b=2");
    EXPECT_EQ(head.setCookies(), (std::vector<std::string> { "a=1", "b=2" }));
}

TEST(ZPRHTTPResponseHead, LineBreaksAndNulsNeverReachAField)
{
    using namespace std::string_literals;
    ZPRHTTPResponseHead head;
    feed(head, { "HTTP/1.1 200 OK", "X-Bare: a\rInjected: 1\r ", "X-Nul: b\0c"s, "X-Bad\rName: 1", "" });
    EXPECT_EQ(head.headers().value("X-Bare"), "a Injected: 1");
    EXPECT_EQ(head.headers().value("X-Nul"), "b c");
    EXPECT_EQ(head.headers().fields().size(), 2u);
}

TEST(ZPRHTTPResponseHead, StatusIsThreeDigitsOrNone)
{
    struct Case {
        const char* line;
        int status;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "HTTP/1.1 200 OK", 200 },
             { "HTTP/2 404 ", 404 },
             { "HTTP/1.0 599", 599 },
             { "HTTP/1.1 -12 Odd", 0 },
             { "HTTP/1.1 20", 0 },
             { "HTTP/1.1 2000 Long", 0 },
             { "HTTP/1.1 2x0 Letters", 0 },
             { "HTTP/1.1 099 Low", 0 },
             { "HTTP/1.1", 0 },
         }) {
        ZPRHTTPResponseHead head;
        EXPECT_EQ(feed(head, { c.line, "" }), 1) << c.line;
        EXPECT_EQ(head.status(), c.status) << c.line;
    }
}

TEST(ZPRHTTPResponseHead, ExpectedLengthIsKnownOnlyForADecimalLength)
{
    const URL url = *URL::parse("http://example.com/");
    struct Case {
        const char* field;
        int64_t length;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "Content-Length: 12", 12 },
             { "Content-Length:  7 ", 7 },
             { "Content-Length: 0", 0 },
             { "Content-Length: abc", -1 },
             { "Content-Length: -5", -1 },
             { "Content-Length: 12abc", -1 },
             { "Content-Length: 99999999999999999999", -1 },
             { "Content-Length:", -1 },
             { "X-Other: 1", -1 },
         }) {
        ZPRHTTPResponseHead head;
        feed(head, { "HTTP/1.1 200 OK", c.field, "" });
        EXPECT_EQ(head.response(url).expectedContentLength, c.length) << c.field;
    }
    // A compressed body's length on the wire is not the length the caller gets.
    ZPRHTTPResponseHead head;
    feed(head, { "HTTP/1.1 200 OK", "Content-Length: 12", "Content-Encoding: gzip", "" });
    EXPECT_EQ(head.response(url).expectedContentLength, -1);
}

TEST(ZPRHTTPResponseHead, InformationalHeadsAndTrailers)
{
    ZPRHTTPResponseHead head;
    EXPECT_EQ(feed(head, { "HTTP/1.1 100 Continue", "X-Early: 1", "" }), 1);
    EXPECT_EQ(head.status(), 100);
    EXPECT_EQ(feed(head, { "HTTP/1.1 200 OK", "A: b", ": no name", "no colon", "" }), 1);
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.headers().fields(), (std::vector<std::pair<std::string, std::string>> { { "A", "b" } }));
    // Trailers of a chunked body come after the end of the head: they neither end it again nor
    // change it.
    EXPECT_EQ(feed(head, { "X-Trailer: 1", "" }), 0);
    EXPECT_FALSE(head.headers().value("X-Trailer"));
    EXPECT_EQ(head.status(), 200);
}

} // namespace
} // namespace zephra
