/*
 * Table-driven tests of ZPRJSONStringify. Each case gives a value, the exact JSON expected, and
 * whether exactly one error entry must be logged. A second test checks that a null pointer yields
 * no text and logs nothing.
 */
#include "Zephra/Base/Conversions/ZPRJSONStringify.h"

#include "Zephra/Base/Logging/ZPRCapturedLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephra {
namespace {

const double kNaN = std::nan("");
const double kInfinity = std::numeric_limits<double>::infinity();

// Inserts the pairs in list order, so a case can state the key order it expects in the output.
dynamic object(std::initializer_list<std::pair<std::string, dynamic>> entries)
{
    dynamic result = dynamic::object();
    for (const auto& [key, value] : entries)
        result.insert(key, value);
    return result;
}

struct StringifyCase {
    const char* name;
    dynamic value;
    const char* json;
    bool logsError;
};

TEST(ZPRJSONStringify, WritesValuesAndCleansWhatJSONCannotHold)
{
    // Each byte string's case name says which UTF-8 rule it breaks. The four-byte string is valid
    // and must pass through unchanged and without a log entry.
    const StringifyCase cases[] = {
        { "bareString", "text", R"("text")", false },
        { "bareNumber", 2.5, "2.5", false },
        { "null", nullptr, "null", false },
        { "nestedInOrder", object({ { "b", 1 }, { "a", dynamic::array(true, nullptr, "x") } }), R"({"b":1,"a":[true,null,"x"]})", false },
        { "nanBecomesZero", dynamic::array(1, kNaN), "[1,0]", true },
        { "infinityInObject", object({ { "big", kInfinity }, { "ok", "yes" } }), R"({"big":0,"ok":"yes"})", true },
        { "badUtf8BecomesNull", dynamic::object("s", std::string("a\xff")), R"({"s":null})", true },
        { "surrogateIsNotUtf8", dynamic::array(std::string("\xed\xa0\x80")), "[null]", true },
        { "overlongIsNotUtf8", std::string("\xc0\xaf"), "null", true },
        { "fourByteUtf8Stays", std::string("\xf0\x9f\x98\x80"), "\"\xf0\x9f\x98\x80\"", false },
        { "deepNaN", dynamic::object("a", dynamic::array(dynamic::object("b", -kInfinity))), R"({"a":[{"b":0}]})", true },
    };
    for (const StringifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so the entry count checked below belongs to this case
        // alone.
        ZPRCapturedLog log;
        EXPECT_EQ(ZPRJSONStringify(&c.value), std::optional<std::string>(c.json));
        EXPECT_EQ(log.contains(ZPRLogLevelError, "ZPRJSONStringify() encountered the following error: "), c.logsError);
        EXPECT_EQ(log.entries().size(), c.logsError ? 1u : 0u);
    }
}

TEST(ZPRJSONStringify, NoneForNone)
{
    ZPRCapturedLog log;
    EXPECT_EQ(ZPRJSONStringify(nullptr), std::nullopt);
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
} // namespace zephra
