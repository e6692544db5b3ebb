/*
 * Unit tests for the dynamic value type and its JSON text. They cover kinds and type names,
 * failures on wrong kinds or missing keys, converting reads, object order, equality, JSON round
 * trips and repairs, the exact-only writer, parse errors, very deep values and assignment from
 * inside the target. Most tests walk a table of cases under SCOPED_TRACE, so a failure names its
 * case.
 */
#include "dynamic/dynamic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace zephra {
namespace {

TEST(Dynamic, KindsAndTypeNames)
{
    struct Case {
        dynamic value;
        dynamic::Type type;
        const char* name;
    };
    const Case cases[] = {
        { nullptr, dynamic::Type::Null, "null" },
        { true, dynamic::Type::Bool, "boolean" },
        { 42, dynamic::Type::Int64, "int64" },
        { 1.5, dynamic::Type::Double, "double" },
        { "text", dynamic::Type::String, "string" },
        { dynamic::array(1, "a"), dynamic::Type::Array, "array" },
        { dynamic::object("k", 1), dynamic::Type::Object, "object" },
        // Unsigned values past the signed range keep their magnitude as a double.
        { std::numeric_limits<uint64_t>::max(), dynamic::Type::Double, "double" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_STREQ(c.value.typeName(), c.name);
    }
}

TEST(Dynamic, WrongKindAndMissingKeysThrowInsteadOfMisbehaving)
{
    dynamic text = "abc";
    EXPECT_THROW(text.getInt(), TypeError);
    EXPECT_THROW(text.getArray(), TypeError);
    EXPECT_THROW(text.at(0), TypeError);
    // Asking the size of null throws; it does not answer zero.
    EXPECT_THROW(dynamic(nullptr).size(), TypeError);
    try {
        text.getBool();
        FAIL();
    } catch (const TypeError& error) {
        EXPECT_STREQ(error.what(), "TypeError: expected dynamic type 'boolean', but had type 'string'");
    }

    dynamic object = dynamic::object("present", 1);
    const dynamic& constObject = object;
    // Read through a const reference, a missing key throws std::out_of_range, while the non-const
    // operator[] used in the object test inserts the key instead.
    EXPECT_THROW(constObject["absent"], std::out_of_range);
    EXPECT_EQ(object.get_ptr("absent"), nullptr);
    EXPECT_EQ(text.get_ptr("present"), nullptr);
    EXPECT_EQ(object.getDefault("absent", 7), dynamic(7));
    EXPECT_THROW(dynamic::array(1).at(1), std::out_of_range);
    EXPECT_EQ(dynamic::array(1).get_ptr(size_t(5)), nullptr);
}

TEST(Dynamic, ConvertingAccessSaturatesAndReadsNaNAsZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        dynamic value;
        int64_t expected;
    };
    // Conversion to int64 saturates at the range ends, truncates toward zero (-2.9 gives -2),
    // reads true as 1 and parses numeric strings with exponents, so "1.5e2" gives 150.
    const Case cases[] = {
        { 1e300, std::numeric_limits<int64_t>::max() },
        { -1e300, std::numeric_limits<int64_t>::min() },
        { inf, std::numeric_limits<int64_t>::max() },
        { std::nan(""), 0 },
        { -2.9, -2 },
        { true, 1 },
        { "123", 123 },
        { "1.5e2", 150 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toJson(c.value));
        EXPECT_EQ(c.value.asInt(), c.expected);
    }
    // A string with trailing non-numeric text such as "12px" is rejected whole rather than read as
    // 12.
    EXPECT_THROW(dynamic("12px").asDouble(), TypeError);
    EXPECT_THROW(dynamic::array().asInt(), TypeError);
    EXPECT_EQ(dynamic(2.5).asString(), "2.5");
}

TEST(Dynamic, ObjectsKeepInsertionOrderAndReplaceInPlace)
{
    dynamic object = dynamic::object();
    for (int i = 30; i > 0; --i) // Past the size where look-ups switch to the hash index.
        object.insert("k" + std::to_string(i), i);
    // Re-inserting k30, the first key in because the loop counts down, replaces its value but
    // keeps it at the front; "new" joins at the back, so the size is 30 + 1 = 31, and erasing k15
    // brings it back to 30.
    object.insert("k30", "replaced");
    object["new"] = true;
    EXPECT_EQ(object.size(), 31u);
    EXPECT_EQ(object.items().front().first, "k30");
    EXPECT_EQ(object.items().front().second, dynamic("replaced"));
    EXPECT_EQ(object.items().back().first, "new");
    EXPECT_EQ(object.erase("k15"), 1u);
    EXPECT_EQ(object.erase("k15"), 0u);
    EXPECT_EQ(object.get_ptr("k15"), nullptr);
    EXPECT_EQ(object["k14"], dynamic(14));
    EXPECT_EQ(object.size(), 30u);
}

TEST(Dynamic, EqualityComparesNumbersByValueAndObjectsByContent)
{
    EXPECT_EQ(dynamic(1), dynamic(1.0));
    EXPECT_NE(dynamic(1), dynamic("1"));
    EXPECT_NE(dynamic(nullptr), dynamic(false));
    dynamic a = dynamic::object("x", 1);
    a.insert("y", dynamic::array(1, 2));
    dynamic b = dynamic::object("y", dynamic::array(1, 2));
    b.insert("x", 1);
    // The two objects got their keys in opposite orders, so equality ignores insertion order.
    EXPECT_EQ(a, b);
    b["y"].push_back(3);
    EXPECT_NE(a, b);
}

TEST(DynamicJson, RoundTrips)
{
    struct Case {
        const char* name;
        const char* text; // Compact form as written back.
    };
    const Case cases[] = {
        { "scalars", R"([null,true,false,0,-7,"s"])" },
        { "nested", R"({"b":{"c":[1,{"d":[]}]},"a":{}})" },
        { "int64 limits", R"([9223372036854775807,-9223372036854775808])" },
        { "integral doubles stay doubles", R"([2.0,-0.0,1e+300,0.1,1.7976931348623157e+308])" },
        { "unicode", "[\"caf\xc3\xa9\",\"\xf0\x9f\x98\x80\",\"\xe4\xb8\xad\"]" },
        { "escapes", R"(["a\"b\\c\n\t\u0001\u001f"])" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dynamic value = parseJson(c.text);
        EXPECT_EQ(toJson(value), c.text);
        EXPECT_EQ(parseJson(toJson(value)), value);
    }
    EXPECT_TRUE(parseJson("[2.0]")[0].isDouble());
    EXPECT_TRUE(parseJson("[2]")[0].isInt());
    // Past the 64-bit range integers become doubles rather than wrapping.
    dynamic big = parseJson("[18446744073709551615, 99999999999999999999999]");
    // 18446744073709551615 fits only unsigned 64 bits; the builder passes it to dynamic as
    // uint64_t, which past the signed range keeps it as a double.
    EXPECT_TRUE(big[0].isDouble());
    EXPECT_DOUBLE_EQ(big[0].getDouble(), 18446744073709551615.0);
    EXPECT_DOUBLE_EQ(big[1].getDouble(), 1e23);
    // Escaped surrogate pairs decode to the astral character.
    EXPECT_EQ(parseJson(R"("\ud83d\ude00")").getString(), "\xf0\x9f\x98\x80");
    // The builder stores each key with set, so a repeated key keeps its last value, 2.
    EXPECT_EQ(parseJson(R"({"a":1,"a":2})"), dynamic::object("a", 2));
}

TEST(DynamicJson, WritingRepairsWhatJsonCannotHold)
{
    EXPECT_EQ(toJson(dynamic::array(std::nan(""), std::numeric_limits<double>::infinity())), "[null,null]");
    // A lone continuation byte, a truncated sequence, an overlong form and an encoded surrogate.
    EXPECT_EQ(toJson(dynamic(std::string("a\x80z\xe4\xb8\xc0\xaf\xed\xa0\x80"))),
        "\"a\xef\xbf\xbdz\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
    // Pretty output indents two spaces per depth; an empty container gets no inner newline, so b
    // stays {}.
    EXPECT_EQ(toPrettyJson(parseJson(R"({"a":[1],"b":{}})")), "{\n  \"a\": [\n    1\n  ],\n  \"b\": {}\n}");
}

// The exact form gives text only where reading it back gives the same value, and then the text
// of toJson; a repair anywhere inside, however deep, gives nothing.
TEST(DynamicJson, ExactTextOnlyForValuesThatReadBackTheSame)
{
    dynamic nested = dynamic::object("a", dynamic::array(1, 2.5, "t\xC3\xA9xt", nullptr, true));
    dynamic badKey = dynamic::object("ok", 1);
    badKey.insert("\xFF", 2);
    struct Case {
        const char* name;
        dynamic value;
        bool exact;
    };
    const Case cases[] = {
        { "plain", nested, true },
        { "extremes", dynamic::array(-0.0, 5e-324, INT64_MIN, std::string("nul\0", 4)), true },
        { "notANumber", dynamic::array(nested, dynamic::object("deep", dynamic::array(std::nan("")))), false },
        { "infinity", -INFINITY, false },
        { "badText", dynamic::array(nested, "bad \xC3"), false },
        { "badKey", dynamic::array(badKey), false },
        { "surrogateText", std::string("\xED\xA0\x80"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // toJsonIfExact gives nothing once the writer makes any repair, in a key or in a value
        // however deep.
        std::optional<std::string> text = toJsonIfExact(c.value);
        EXPECT_EQ(text.has_value(), c.exact);
        if (text) {
            EXPECT_EQ(*text, toJson(c.value));
            EXPECT_EQ(parseJson(*text), c.value);
        }
    }
}

TEST(DynamicJson, MalformedTextIsAClearError)
{
    // The cases are empty input, an unclosed object, a trailing comma, a missing colon, a cut-off
    // literal, trailing data, an invalid byte in a string and a leading zero.
    const char* cases[] = { "", "{", "[1,]", "{\"a\" 1}", "tru", "[1] 2", "\"\xff\"", "01" };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            parseJson(text);
            FAIL() << "parsed";
        } catch (const JsonParseError& error) {
            // The message is the parser's own text or the builder's fallback naming the byte
            // offset; either must contain "parse error".
            EXPECT_NE(std::string(error.what()).find("parse error"), std::string::npos) << error.what();
        }
    }
}

TEST(Dynamic, DeepNestingNeedsNoDeepStack)
{
    // Parsing, copying, comparing, writing and destroying a 200,000-deep value; with recursion any
    // of these would overflow the test thread's stack.
    constexpr int kDepth = 200000;
    std::string text(kDepth, '[');
    text += std::string(kDepth, ']');
    dynamic deep = parseJson(text);
    dynamic copy = deep;
    EXPECT_EQ(copy, deep);
    EXPECT_EQ(toJson(copy), text);
    dynamic object = dynamic::object();
    dynamic* cursor = &object;
    for (int i = 0; i < kDepth; ++i)
        cursor = &((*cursor)["k"] = dynamic::object());
    dynamic objectCopy = object;
    EXPECT_EQ(objectCopy, object);
}

TEST(Dynamic, SelfAssignmentAndAssigningAChild)
{
    dynamic value = dynamic::array(dynamic::array(1, 2), 3);
    // This passes only if assignment takes the child before releasing the array that owns it.
    value = value[0]; // The source lives inside the target.
    EXPECT_EQ(value, dynamic::array(1, 2));
    dynamic& alias = value;
    value = alias;
    EXPECT_EQ(value, dynamic::array(1, 2));
    value = std::move(value[1]);
    EXPECT_EQ(value, dynamic(2));
}

} // namespace
} // namespace zephra
