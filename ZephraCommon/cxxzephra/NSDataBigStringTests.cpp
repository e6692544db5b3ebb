/*
 * Checks when NSDataBigString copies its data and what size() counts in each case.
 */
#include "ZephraCommon/cxxzephra/NSDataBigString.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

TEST(NSDataBigString, CopiesOnlyWithoutATerminator)
{
    Data script(std::string("var a = 1;"));
    NSDataBigString copied(script);
    // A different pointer shows the ten bytes were copied to gain a terminator, yet size() still
    // counts ten.
    EXPECT_NE(reinterpret_cast<const uint8_t*>(copied.data()), script.bytes());
    EXPECT_EQ(copied.size(), 10u);
    EXPECT_STREQ(copied.c_str(), "var a = 1;");
    EXPECT_FALSE(copied.sevenBitOnly());

    Data terminated(std::string("var b;\0", 7));
    NSDataBigString inPlace(terminated);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(inPlace.data()), terminated.bytes());
    EXPECT_EQ(inPlace.size(), 7u) << "the data's own zero byte counts";

    NSDataBigString empty { Data() };
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
}

} // namespace
} // namespace zephra
