/*
 * Checks three things: allocated root tags are spaced by ten and end in 1, ZPRIsRootTag gives the
 * expected answer for a fixed table, and concurrent allocation never repeats a tag. Because the
 * counter is process-wide, the tests assert only relations between tags, never absolute values.
 */
#include "Zephra/Modules/ZPRRootTag.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace zephra {
namespace {

TEST(RootTag, AllocatedTagsAreRootTagsEndingInOne)
{
    // Other tests in this program may have allocated before, so only the spacing is known.
    int64_t first = ZPRAllocateRootTag();
    int64_t second = ZPRAllocateRootTag();
    int64_t third = ZPRAllocateRootTag();
    EXPECT_EQ(first % 10, 1);
    EXPECT_EQ(second, first + 10);
    EXPECT_EQ(third, second + 10);
    for (int64_t tag : { first, second, third })
        EXPECT_TRUE(ZPRIsRootTag(tag)) << tag;
}

TEST(RootTag, RootTagTest)
{
    static const struct {
        int64_t tag;
        bool isRoot;
    } cases[] = {
        { 1, true }, { 11, true }, { 21, true }, { 20, false }, { 22, false }, { 0, false }, { 2, false }, { 10, false }, { 1000001, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZPRIsRootTag(c.tag), c.isRoot) << c.tag;
}

TEST(RootTag, ConcurrentAllocationsNeverRepeat)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // Each thread writes only its own vector, so no lock is needed, and the joins make every
    // result visible before the check.
    std::vector<std::vector<int64_t>> allocated(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&allocated, t] {
            for (int i = 0; i < kPerThread; ++i)
                allocated[t].push_back(ZPRAllocateRootTag());
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<int64_t> unique;
    for (const auto& tags : allocated) {
        for (int64_t tag : tags) {
            EXPECT_TRUE(ZPRIsRootTag(tag));
            unique.insert(tag);
        }
    }
    // 4 threads × 500 calls must give 2000 distinct tags. Any repeat shrinks the set and fails the
    // test.
    EXPECT_EQ(unique.size(), size_t(kThreads * kPerThread));
}

} // namespace
} // namespace zephra
