/*
 * Checks how ZPRRunCatchingErrors turns whatever a callable throws into an Error in
 * ZPRErrorDomain. Each test throws one kind of object and checks the code, the localized
 * description and which userInfo entries are present. Standard exceptions give code 1 and their
 * what(); other thrown values give code 0. Platform exceptions add a trace array, script errors
 * keep their raw script stack, and nested exceptions chain their descriptions. The script tests
 * get real jsi::JSError objects by evaluating code in a SpiderMonkey runtime owned by the fixture.
 */
#include "Zephra/CxxBridge/ZPRErrorConversion.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"
#include "platform/foundation/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zephra {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The raw script stack entry, or null when the conversion stored none; only script errors are
// expected to have one.
const dynamic* rawStack(const Error& error)
{
    return error.userInfo().get_ptr(ZPRJSRawStackTraceKey);
}

TEST(ErrorConversion, NothingThrownGivesNoError)
{
    // A callable that returns normally yields an empty optional, not an Error with code 0.
    EXPECT_FALSE(ZPRRunCatchingErrors([] {}).has_value());
}

TEST(ErrorConversion, EachKindOfThrownThingHasItsCodeAndDescription)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        int64_t code;
        const char* description;
    };
    // Standard exceptions, including subclasses such as std::invalid_argument, give code 1 and
    // keep what() as the description. A platform Error, an int and a string literal all give code
    // 0.
    const Case cases[] = {
        { "std::runtime_error", [] { throw std::runtime_error("plain failure"); }, 1, "plain failure" },
        { "std::invalid_argument", [] { throw std::invalid_argument("bad argument"); }, 1, "bad argument" },
        { "platform error object", [] { throw Error("SomeDomain", 3); }, 0, "non-std ObjC Exception" },
        { "int", [] { throw 7; }, 0, "non-std C++ exception" },
        { "string literal", [] { throw "text"; }, 0, "non-std C++ exception" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = ZPRRunCatchingErrors(c.fail);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), ZPRErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(), c.description);
        // Without a script error anywhere in the chain, no raw stack is stored.
        EXPECT_EQ(rawStack(*error), nullptr);
    }
}

TEST(ErrorConversion, PlatformExceptionsCarryTheirTrace)
{
    auto error = ZPRRunCatchingErrors([] { Exception("NSInvalidArgumentException", "bad index").raise(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), 0);
    // The description begins with the exception's name and reason and then the trace, and ends
    // with a full stop.
    EXPECT_THAT(error->localizedDescription(), StartsWith("NSException: NSInvalidArgumentException: bad index; trace: "));
    EXPECT_THAT(error->localizedDescription(), testing::EndsWith("."));
    // The platform trace is stored as its own non-empty array, separate from the description text.
    const dynamic* trace = error->userInfo().get_ptr(ZPRObjCStackTraceKey);
    ASSERT_NE(trace, nullptr);
    ASSERT_TRUE(trace->isArray());
    EXPECT_FALSE(trace->empty());
}

class ScriptErrorConversion : public testing::Test {
protected:
    // Returns the JSError that evaluating the code raises; a script that completes normally fails
    // the test through std::logic_error.
    jsi::JSError scriptError(const char* code)
    {
        try {
            m_runtime->evaluateJavaScript(std::make_shared<jsi::StringBuffer>(code), "app.js");
        } catch (const jsi::JSError& error) {
            return error;
        }
        throw std::logic_error("the script did not throw");
    }

    std::unique_ptr<jsi::Runtime> m_runtime = jsi::makeSpiderMonkeyRuntime();
};

TEST_F(ScriptErrorConversion, ScriptErrorsKeepTheirRawStack)
{
    jsi::JSError thrown = scriptError("function render() { throw new Error('bad render'); }\nrender();");
    // A copy of the captured JSError is thrown again, so the conversion sees a real jsi::JSError.
    auto error = ZPRRunCatchingErrors([&] { throw thrown; });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), 1);
    EXPECT_THAT(error->localizedDescription(), StartsWith("Unhandled JS Exception: bad render"));
    ASSERT_NE(rawStack(*error), nullptr);
    EXPECT_THAT(rawStack(*error)->getString(), HasSubstr("render@app.js:1:"));
}

TEST_F(ScriptErrorConversion, NestedCausesAddTheirDescriptionAndInnerStack)
{
    jsi::JSError thrown = scriptError("(function callFunction() { throw new TypeError('no module'); })()");
    auto error = ZPRRunCatchingErrors([&] {
        try {
            throw thrown;
        } catch (...) {
            // std::throw_with_nested wraps the JSError, so the conversion must walk the nested
            // chain to reach the script description and stack.
            std::throw_with_nested(std::runtime_error("Error calling AppRegistry.runApplication"));
        }
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), 1);
    // The outer what() comes first, then a blank line, then the inner script description, and the
    // code stays 1.
    EXPECT_THAT(error->localizedDescription(), StartsWith("Error calling AppRegistry.runApplication\n\nUnhandled JS Exception: no module"));
    ASSERT_NE(rawStack(*error), nullptr);
    EXPECT_THAT(rawStack(*error)->getString(), HasSubstr("callFunction@app.js:1:"));

    // Two levels: each adds its description.
    auto twice = ZPRRunCatchingErrors([] {
        try {
            try {
                throw std::out_of_range("innermost");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("middle"));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    });
    // Each level is joined by a blank line, outermost first.
    EXPECT_EQ(twice->localizedDescription(), "outer\n\nmiddle\n\ninnermost");

    // A nested cause that is no std::exception adds nothing.
    auto odd = ZPRRunCatchingErrors([] {
        try {
            throw 5;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer only"));
        }
    });
    // The inner int carries no description, so only the outer what() is left.
    EXPECT_EQ(odd->localizedDescription(), "outer only");
}

} // namespace
} // namespace zephra
