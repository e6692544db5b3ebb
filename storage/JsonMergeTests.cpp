/*
 * Tests mergeJsonObjectTexts in three ways: a table of merges checked against exact output text,
 * texts that are not objects with the error code each must give, and a 2001-level nesting that
 * must merge without failing.
 */
#include "storage/JsonMerge.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

TEST(JsonMerge, MergesMemberByMember)
{
    // Each case compares the whole output text, so member order is checked too; in
    // nestedObjectsMerge, for example, b follows c because stored members come first and new ones
    // after.
    static const struct {
        const char* name;
        const char* stored;
        const char* update;
        const char* merged;
    } cases[] = {
        { "nestedObjectsMerge", R"({"a":{"c":2},"d":3})", R"({"a":{"b":1}})", R"({"a":{"c":2,"b":1},"d":3})" },
        { "scalarReplaced", R"({"a":1,"b":2})", R"({"a":"x"})", R"({"a":"x","b":2})" },
        { "objectReplacesScalar", R"({"a":1})", R"({"a":{"b":1}})", R"({"a":{"b":1}})" },
        { "scalarReplacesObject", R"({"a":{"b":1}})", R"({"a":[1,2]})", R"({"a":[1,2]})" },
        { "nullReplaces", R"({"a":{"b":1}})", R"({"a":null})", R"({"a":null})" },
        { "deep", R"({"a":{"b":{"c":1,"d":2}}})", R"({"a":{"b":{"d":3,"e":4}}})", R"({"a":{"b":{"c":1,"d":3,"e":4}}})" },
        { "emptyStored", "{}", R"({"z":1,"a":2})", R"({"z":1,"a":2})" },
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case name into any failure report, since all cases share one test.
        SCOPED_TRACE(c.name);
        Result<std::string> merged = mergeJsonObjectTexts(c.stored, c.update);
        // ASSERT ends the test before value() is read from an error result.
        ASSERT_TRUE(merged.ok());
        EXPECT_EQ(merged.value(), c.merged);
    }
}

TEST(JsonMerge, RefusesTextsThatAreNotObjects)
{
    // newMalformed shows that text which is not JSON at all gives the same code as valid JSON that
    // is not an object.
    static const struct {
        const char* name;
        const char* stored;
        const char* update;
        int64_t code;
    } cases[] = {
        { "storedArray", "[1]", R"({"a":1})", kStoredValueNotObject },
        { "storedPlainText", "hello", R"({"a":1})", kStoredValueNotObject },
        { "storedNumber", "12", R"({"a":1})", kStoredValueNotObject },
        { "newString", R"({"a":1})", R"("x")", kNewValueNotObject },
        { "newMalformed", R"({"a":1})", R"({"a":)", kNewValueNotObject },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::string> merged = mergeJsonObjectTexts(c.stored, c.update);
        ASSERT_FALSE(merged.ok());
        EXPECT_EQ(merged.error().code(), c.code);
    }
}

TEST(JsonMerge, DeeplyNestedObjectsMerge)
{
    constexpr int kDepth = 2000;
    std::string stored, update;
    // Both texts get 2000 nested {"a": prefixes, one innermost object and then 2000 closing
    // braces, so each nests 2001 objects deep.
    for (int i = 0; i < kDepth; ++i) {
        stored += R"({"a":)";
        update += R"({"a":)";
    }
    stored += R"({"old":1})";
    update += R"({"new":2})";
    stored += std::string(kDepth, '}');
    update += std::string(kDepth, '}');
    Result<std::string> merged = mergeJsonObjectTexts(stored, update);
    ASSERT_TRUE(merged.ok());
    // Only the innermost object is searched for: old is kept and new follows it, which shows the
    // merge reached the bottom level.
    EXPECT_NE(merged.value().find(R"({"old":1,"new":2})"), std::string::npos);
}

} // namespace
} // namespace zephra
