/*
 * Tests Exception's name, reason, user info and what(), and that captured stacks begin at the code
 * that made or raised the exception. The two stack-test functions are frames the tests look for,
 * while capture internals must stay out.
 */
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zephra {

// Not static and not inlined, so that the test program (linked with exported symbols) names them
// in its backtraces.
[[gnu::noinline]] Exception makeExceptionForStackTest(int depth)
{
    if (depth > 0)
        return makeExceptionForStackTest(depth - 1);
    return Exception("TestException", "made here", dynamic::object("key", "value"));
}

// Taking the exception by value means raise() throws a copy whose stack is captured here, not
// where it was made.
[[gnu::noinline]] void raiseExceptionForStackTest(Exception exception)
{
    exception.raise();
}

namespace {

bool containsFrame(const std::vector<std::string>& symbols, std::string_view function)
{
    return std::any_of(symbols.begin(), symbols.end(), [&](auto& line) { return line.find(function) != std::string::npos; });
}

TEST(Exception, CarriesNameReasonUserInfoAndWhat)
{
    try {
        // The name itself contains ": ", and what() joins name and reason with another one without
        // escaping.
        throw Exception("ZPRFatalException: boom", "reason text", dynamic::object("answer", 42));
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "ZPRFatalException: boom: reason text");
        auto& exception = dynamic_cast<const Exception&>(caught);
        EXPECT_EQ(exception.name(), "ZPRFatalException: boom");
        EXPECT_EQ(exception.reason(), "reason text");
        EXPECT_EQ(exception.userInfo()["answer"], dynamic(42));
    }
    // A string userInfo is replaced by an empty object.
    EXPECT_TRUE(Exception("N", "R", "not an object").userInfo().isObject());
}

TEST(Exception, CapturesDemangledCallStack)
{
    Exception exception = makeExceptionForStackTest(2);
    auto& symbols = exception.callStackSymbols();
    ASSERT_EQ(symbols.size(), exception.callStackReturnAddresses().size());
    ASSERT_GE(symbols.size(), 4u);
    // The innermost frame is the function that constructed it, demangled with its parameters.
    EXPECT_NE(symbols[0].find("zephra::makeExceptionForStackTest(int)"), std::string::npos) << symbols[0];
    // rfind at position 0 checks that the line starts with the index "0 ".
    EXPECT_EQ(symbols[0].rfind("0 ", 0), 0u) << symbols[0];
    EXPECT_FALSE(containsFrame(symbols, "captureCallStack"));
    EXPECT_FALSE(containsFrame(symbols, "zephra::Exception::Exception"));

    try {
        raiseExceptionForStackTest(exception);
    } catch (const Exception& raised) {
        // After raise() the innermost frame is the raising function, while the reason set earlier
        // is kept.
        EXPECT_NE(raised.callStackSymbols().at(0).find("zephra::raiseExceptionForStackTest"), std::string::npos)
            << raised.callStackSymbols()[0];
        EXPECT_FALSE(containsFrame(raised.callStackSymbols(), "zephra::Exception::raise"));
        EXPECT_EQ(raised.reason(), "made here");
    }
}

TEST(Exception, CurrentCallStackStartsAtCaller)
{
    auto symbols = currentCallStackSymbols();
    ASSERT_FALSE(symbols.empty());
    // The capture starts at the return address into the caller, so the function never lists
    // itself.
    EXPECT_FALSE(containsFrame(symbols, "currentCallStackSymbols"));
}

} // namespace
} // namespace zephra
