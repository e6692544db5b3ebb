/*
 * Checks the error helpers: how ZPRFormatError cuts a message and renders a stack, the message
 * error and the not-implemented exception, the fatal exception's name, reason and user info, and
 * ZPRFatal both with an intercepting handler and when it ends the process.
 */
#include "Zephra/Base/Logging/ZPRAssert.h"

#include "Zephra/Base/Logging/ZPRLog.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// Builds one stack frame in the shape the formatter reads; a null file leaves out the "file" key,
// so the frame renders as method@line:column.
dynamic frame(const char* method, const char* file, int line, int column)
{
    dynamic result = dynamic::object("methodName", method);
    if (file)
        result.insert("file", file);
    result.insert("lineNumber", line);
    result.insert("column", column);
    return result;
}

TEST(FormatError, CutsAppendsAndRendersTheStack)
{
    const dynamic emptyStack = dynamic::array();
    // These frames pin the rendering rules: only the last path component of a file is kept, a
    // query after it is dropped, letter case is kept, and a frame whose file is index.bundle
    // renders as if it had none.
    const dynamic stack = dynamic::array(frame("render", "/app/bundles/seg-3.js", 10, 4),
        frame("main", "/app/index.bundle", 1, 2), frame("lazy", "http://host/js/123.JS?x=1", 7, 0),
        frame("anon", nullptr, 3, 9), frame("split", "/b/seg-12_3.js", 5, 6));
    struct Case {
        const char* name;
        std::string message;
        const dynamic* stack;
        // Message length allowed before "..." is appended; 0 means no limit, and a message exactly
        // this long stays whole.
        size_t maximum;
        std::string expected;
    };
    // The limit counts UTF-16 code units: a two-byte accented letter is one unit, so a limit of 2
    // keeps two of them; the four-byte character is two units and is never split, so a limit of 3
    // stops after "ab".
    const Case cases[] = {
        { "cut", "abcdef", nullptr, 3, "abc..." },
        { "no limit", "abcdef", nullptr, 0, "abcdef" },
        { "exactly at the limit", "abc", nullptr, 3, "abc" },
        { "empty stack still renders", "abcdef", &emptyStack, 0, "abcdef, stack:\n" },
        { "frames", "boom", &stack, 175,
            "boom, stack:\nrender@seg-3.js:10:4\nmain@1:2\nlazy@123.JS:7:0\nanon@3:9\nsplit@seg-12_3.js:5:6\n" },
        // U+1F600 is two UTF-16 code units: a cut between them moves before the pair.
        { "surrogate pair kept whole", "ab\xf0\x9f\x98\x80z", nullptr, 3, "ab..." },
        { "surrogate pair fits", "ab\xf0\x9f\x98\x80z", nullptr, 4, "ab\xf0\x9f\x98\x80..." },
        { "accents count one unit", "\xc3\xa9\xc3\xa9\xc3\xa9", nullptr, 2, "\xc3\xa9\xc3\xa9..." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZPRFormatError(c.message, c.stack, c.maximum), c.expected);
    }
    // A null stack gives a result that tests false, not an empty rendering.
    EXPECT_FALSE(ZPRFormatStackTrace(nullptr));
}

TEST(Errors, MessageErrorAndNotImplemented)
{
    Error error = ZPRErrorWithMessage("could not load");
    EXPECT_EQ(error.domain(), "ZPRErrorDomain");
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), "could not load");

    Exception exception = ZPRNotImplementedException("init", "ZPRRootView");
    EXPECT_EQ(exception.name(), "ZPRNotDesignatedInitializerException");
    EXPECT_EQ(exception.reason(), "init is not implemented for the class ZPRRootView");
}

TEST(Fatal, ExceptionCarriesNameTruncatedReasonAndFullText)
{
    std::string longMessage(200, 'm');
    dynamic userInfo = dynamic::object(std::string(kLocalizedDescriptionKey), longMessage);
    userInfo.insert(ZPRJSStackTraceKey, dynamic::array(frame("f", "/x/seg-1.js", 2, 3)));
    userInfo.insert("extra", 1);
    // With 200 characters the message exceeds the limit: the name keeps it whole, the reason is
    // cut to 175 characters and gets the stack, the untruncated text with the stack goes into the
    // user info, and other keys such as "extra" carry over.
    Exception exception = ZPRFatalException(Error(ZPRErrorDomain, 0, userInfo));
    EXPECT_EQ(exception.name(), "ZPRFatalException: " + longMessage);
    EXPECT_EQ(exception.reason(), std::string(175, 'm') + "..., stack:\nf@seg-1.js:2:3\n");
    EXPECT_EQ(exception.userInfo()[ZPRUntruncatedMessageKey], dynamic(longMessage + ", stack:\nf@seg-1.js:2:3\n"));
    EXPECT_EQ(exception.userInfo()["extra"], dynamic(1));
}

TEST(Fatal, HandlerInterceptsAndLogIsAtFatalLevel)
{
    std::vector<ZPRLogLevel> levels;
    ZPRSetLogFunction([&](ZPRLogLevel level, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>,
                          const std::string&) { levels.push_back(level); });
    struct Intercepted {
        std::string name;
    };
    // The handler throws instead of returning, so ZPRFatal leaves through the catch below and the
    // test process survives.
    ZPRSetFatalHandler([](const Exception& exception) { throw Intercepted { exception.name() }; });
    try {
        ZPRFatal(ZPRErrorWithMessage("bridge broke"));
    } catch (const Intercepted& intercepted) {
        EXPECT_EQ(intercepted.name, "ZPRFatalException: bridge broke");
    }
    // Both hooks are process-wide, so they are reset before checking; exactly one record, at fatal
    // level, must have reached the sink.
    ZPRSetFatalHandler(nullptr);
    ZPRSetLogFunction(nullptr);
    EXPECT_EQ(levels, std::vector<ZPRLogLevel> { ZPRLogLevelFatal });
}

TEST(FatalDeathTest, EndsTheProcessWithNameAndReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expected stderr starts with the default sink's line, fatal being written as a native error
    // record, then the termination text with the exception's name and reason.
    EXPECT_DEATH(ZPRFatal(ZPRErrorWithMessage("unrecoverable")),
        "native error: unrecoverable\n.*Terminating app due to uncaught exception 'ZPRFatalException: unrecoverable', "
        "reason: 'unrecoverable'");
}

} // namespace
} // namespace zephra
