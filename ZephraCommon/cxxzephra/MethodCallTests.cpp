/*
 * Tests parseMethodCalls against JSON queues. Valid queues are compared call by call with
 * MethodCall's defaulted ==. Malformed queues are checked for their exact message after the shared
 * prefix. NaN and infinities are built as dynamic values directly, since JSON cannot carry them.
 */
#include "ZephraCommon/cxxzephra/MethodCall.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace zephra {
namespace {

// Returns the caught message, or "(no error)" so that a queue wrongly accepted shows up as a
// mismatch.
std::string parseError(const std::string& json)
{
    try {
        parseMethodCalls(parseJson(json));
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(MethodCall, CallIdsCountUpFromTheFourthElement)
{
    struct Case {
        const char* name;
        const char* queue;
        std::vector<MethodCall> calls;
    };
    // Call ids count up from the fourth element: 10 gives 10 and 11, and a queue without it gives
    // -1 for every call.
    const Case cases[] = {
        { "withCallId", R"([[3,3],[0,1],[[],["a"]],10])",
            { { 3, 0, dynamic::array(), 10 }, { 3, 1, dynamic::array("a"), 11 } } },
        { "withoutCallId", R"([[3,3],[0,1],[[],["a"]]])",
            { { 3, 0, dynamic::array(), -1 }, { 3, 1, dynamic::array("a"), -1 } } },
        // The script's numbers arrive as doubles.
        { "doubles", R"([[2.0],[4.0],[[1.5]],7.0])", { { 2, 4, dynamic::array(1.5), 7 } } },
        { "largestIds", R"([[4294967295],[0],[[]],2147483647])", { { 4294967295u, 0, dynamic::array(), 2147483647 } } },
        { "negativeZero", R"([[-0.0],[0],[[]]])", { { 0, 0, dynamic::array(), -1 } } },
        { "empty", R"([[],[],[],5])", {} },
        { "null", "null", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseMethodCalls(parseJson(c.queue)), c.calls);
    }
}

TEST(MethodCall, MalformedQueuesSayWhatIsWrong)
{
    struct Case {
        const char* name;
        const char* queue;
        std::string error;
    };
    const std::string prefix = "Malformed calls from JS: ";
    const Case cases[] = {
        { "notArray", R"({"a":1})", "input isn't array but object" },
        { "string", R"("calls")", "input isn't array but string" },
        { "tooShort", "[[1],[2]]", "size == 2" },
        { "fieldNotArray", R"([[1],2,[[]]])", "not all fields are arrays.\n\n[[1],2,[[]]]" },
        { "sizesDiffer", "[[1,2],[3],[[],[]]]", "field sizes are different.\n\n[[1,2],[3],[[],[]]]" },
        { "callIdString", R"([[1],[2],[[]],"7"])", "invalid callIdstring" },
        { "callIdNull", R"([[1],[2],[[]],null])", "invalid callIdnull" },
        { "argumentsNotArray", R"([[1],[2],[{"a":1}]])", "method arguments isn't array but object" },
        // Ids must be whole numbers in range; nothing is truncated or wrapped.
        { "callIdNegative", "[[1],[2],[[]],-1]", "invalid callId -1 for 1 calls" },
        { "callIdFraction", "[[1],[2],[[]],1.5]", "invalid callId 1.5 for 1 calls" },
        { "callIdTooLarge", "[[1],[2],[[]],2147483648]", "invalid callId 2147483648 for 1 calls" },
        { "callIdsRunPastTheEnd", "[[1,1],[2,2],[[],[]],2147483647]", "invalid callId 2147483647 for 2 calls" },
        { "moduleIdFraction", "[[0,1.5],[2,2],[[],[]]]", "moduleId at index 1 isn't an unsigned 32-bit integer but 1.5" },
        { "moduleIdNegative", "[[-1],[2],[[]]]", "moduleId at index 0 isn't an unsigned 32-bit integer but -1" },
        { "moduleIdTooLarge", "[[4294967296],[2],[[]]]", "moduleId at index 0 isn't an unsigned 32-bit integer but 4294967296" },
        { "moduleIdString", R"([["1"],[2],[[]]])", "moduleId at index 0 isn't an unsigned 32-bit integer but string" },
        { "moduleIdHuge", "[[1e300],[2],[[]]]", "moduleId at index 0 isn't an unsigned 32-bit integer but 1e+300" },
        { "methodIdNull", "[[1],[null],[[]]]", "methodId at index 0 isn't an unsigned 32-bit integer but null" },
        { "methodIdBool", "[[1],[true],[[]]]", "methodId at index 0 isn't an unsigned 32-bit integer but boolean" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.queue), prefix + c.error);
    }
}

TEST(MethodCall, NonFiniteIdsAreRefused)
{
    // JSON has no NaN or infinities; the script's numbers can be both.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        dynamic queue = dynamic::array(dynamic::array(bad), dynamic::array(0), dynamic::array(dynamic::array()));
        // parseMethodCalls takes an rvalue, so a copy is passed.
        EXPECT_THROW(parseMethodCalls(dynamic(queue)), std::invalid_argument);
        dynamic withCallId = dynamic::array(dynamic::array(0), dynamic::array(0), dynamic::array(dynamic::array()), bad);
        EXPECT_THROW(parseMethodCalls(std::move(withCallId)), std::invalid_argument);
    }
    // NaN in the method id checks the "NaN" spelling from describeIdValue.
    dynamic nanQueue = dynamic::array(dynamic::array(0), dynamic::array(std::numeric_limits<double>::quiet_NaN()), dynamic::array(dynamic::array()));
    try {
        parseMethodCalls(std::move(nanQueue));
        // Reached only if no exception was thrown.
        FAIL() << "NaN accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Malformed calls from JS: methodId at index 0 isn't an unsigned 32-bit integer but NaN");
    }
}

} // namespace
} // namespace zephra
