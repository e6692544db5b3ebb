/*
 * Checks AttributedString on text that mixes one-, two- and four-byte UTF-8 characters: UTF-16
 * lengths, merging of equal runs, widening of ranges at surrogate pairs, clamping past the end,
 * and comparison of custom pointer attributes by identity. Fonts are pinned once for the suite.
 */
#include "platform/text/AttributedString.h"

#include "platform/text/testing/PinnedFonts.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

class AttributedStringTest : public testing::Test {
protected:
    static void SetUpTestSuite() { usePinnedFontsForTesting(); }
};

// Attributes with only the foreground color set from an ARGB value, so runs can be compared by
// color alone.
StringAttributes colored(uint32_t argb)
{
    StringAttributes attributes;
    attributes.foregroundColor = ZPRColor(ZPRRGBA::fromARGB(argb));
    return attributes;
}

TEST_F(AttributedStringTest, AppendKeepsUtf16IndicesAndMergesEqualRuns)
{
    AttributedString string("h\xC3\xA9", colored(0xffff0000));
    string.append("\xF0\x9F\x98\x80", colored(0xffff0000));
    string.append("!", colored(0xff0000ff));
    // Five units: 1 for the ASCII letter, 1 for the two-byte character, 2 for the four-byte one
    // and 1 for "!". The first two appends share attributes, so they form the single run {0, 4}.
    EXPECT_EQ(string.length(), 5u);
    ASSERT_EQ(string.runs().size(), 2u) << "equal neighbours merge";
    EXPECT_EQ(string.runs()[0].range, (TextRange { 0, 4 }));
    EXPECT_EQ(string.runs()[1].range, (TextRange { 4, 1 }));
    EXPECT_EQ(string.substring({ 2, 2 }), "\xF0\x9F\x98\x80");
    // Index 3 is the second half of the pair, so the start widens back to 2 while the end stays at
    // 5, which takes "!" too.
    EXPECT_EQ(string.substring({ 3, 2 }), "\xF0\x9F\x98\x80!") << "a start inside the pair takes the whole emoji";

    TextRange effective;
    EXPECT_EQ(string.attributesAt(4, &effective), colored(0xff0000ff));
    EXPECT_EQ(effective, (TextRange { 4, 1 }));
    EXPECT_EQ(string.attributesAt(99), colored(0xff0000ff)) << "past the end reads the last character";
}

TEST_F(AttributedStringTest, EditingARangeSplitsRunsAtWholeCharacters)
{
    AttributedString string("ab\xF0\x9F\x98\x80"
                            "cd",
        colored(0xff000000));
    // Starts inside the surrogate pair: the whole emoji and "c" become red.
    string.setAttributes(colored(0xffff0000), { 3, 2 });
    ASSERT_EQ(string.runs().size(), 3u);
    EXPECT_EQ(string.runs()[0].range, (TextRange { 0, 2 }));
    EXPECT_EQ(string.runs()[1].range, (TextRange { 2, 3 }));
    EXPECT_EQ(string.runs()[1].attributes, colored(0xffff0000));
    EXPECT_EQ(string.runs()[2].range, (TextRange { 5, 1 }));

    // Past the end is clamped and the runs stay consecutive.
    string.addCustomAttribute("tag", int64_t { 7 }, { 5, 40 });
    // {5, 40} clamps to {5, 1}, the last character, which was already its own run, so no further
    // split appears.
    ASSERT_EQ(string.runs().back().range, (TextRange { 5, 1 }));
    const auto* tag = string.attributesAt(5).customValue("tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(std::get<int64_t>(*tag), 7);

    string.removeCustomAttribute("tag", string.wholeRange());
    string.setAttributes(colored(0xff000000), string.wholeRange());
    EXPECT_EQ(string.runs().size(), 1u) << "equal attributes merge back into one run";
}

// Two pointers to equal ints differ, and the same pointer matches, so equality goes by identity,
// not pointee value.
TEST_F(AttributedStringTest, CustomPointerValuesCompareByIdentity)
{
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(1);
    StringAttributes a, b;
    a.custom["view"] = std::shared_ptr<void>(first);
    b.custom["view"] = std::shared_ptr<void>(second);
    EXPECT_NE(a, b);
    b.custom["view"] = std::shared_ptr<void>(first);
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace zephra
