/*
 * Tests for Cache. A table of insertion sequences checks which keys survive the count and cost
 * limits, and the total cost that results. Further cases cover replacement, removal, lowering
 * limits, the release of evicted values, purging on a memory warning, and totals that stay
 * consistent under concurrent use.
 */
#include "platform/foundation/Cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace zephra {
namespace {

using StringCache = Cache<std::string, int>;

// The keys present, in the order given. Looking them up changes their recency, so a case calls
// this only once it is done with the order.
std::string presentKeys(StringCache& cache, std::initializer_list<const char*> keys)
{
    std::string present;
    for (auto key : keys) {
        if (cache.object(key))
            present += key;
    }
    return present;
}

TEST(Cache, EvictsLeastRecentlyUsedPastEitherLimit)
{
    struct Step {
        const char* key;
        size_t cost;
    };
    struct Case {
        const char* name;
        CacheLimits limits;
        std::vector<Step> inserts;
        const char* touch; // Looked up after the inserts but before the last one.
        std::string kept;
        size_t totalCost;
    };
    // In costEvictsSeveral, a, b and c cost 9, and adding d makes 18, so a, b and c go in turn
    // (15, 12, 9), leaving only d. In tooCostlyReplacement, a at 6 exceeds the limit of 5 on its
    // own, so it is not stored and the old a is dropped, leaving b at 2. In replaceRefreshes,
    // replacing a makes it most recent, so c evicts b, and the total is 5 + 1 = 6.
    const Case cases[] = {
        { "countLimit", { .count = 2 }, { { "a", 1 }, { "b", 1 }, { "c", 1 } }, nullptr, "bc", 2 },
        { "costLimit", { .totalCost = 10 }, { { "a", 4 }, { "b", 4 }, { "c", 4 } }, nullptr, "bc", 8 },
        { "costEvictsSeveral", { .totalCost = 10 }, { { "a", 3 }, { "b", 3 }, { "c", 3 }, { "d", 9 } }, nullptr, "d", 9 },
        { "lookupRefreshes", { .count = 2 }, { { "a", 1 }, { "b", 1 }, { "c", 1 } }, "a", "ac", 2 },
        { "tooCostlyAlone", { .totalCost = 5 }, { { "a", 2 }, { "b", 6 } }, nullptr, "a", 2 },
        { "tooCostlyReplacement", { .totalCost = 5 }, { { "a", 2 }, { "b", 2 }, { "a", 6 } }, nullptr, "b", 2 },
        { "replaceRefreshes", { .count = 2 }, { { "a", 1 }, { "b", 1 }, { "a", 5 }, { "c", 1 } }, nullptr, "ac", 6 },
        { "bothLimits", { .totalCost = 10, .count = 3 }, { { "a", 1 }, { "b", 1 }, { "c", 1 }, { "d", 8 } }, nullptr, "bcd", 10 },
        { "bothLimitsCost", { .totalCost = 10, .count = 3 }, { { "a", 1 }, { "b", 1 }, { "c", 1 }, { "d", 9 } }, nullptr, "cd", 10 },
        { "noLimits", {}, { { "a", 100 }, { "b", 100 }, { "c", 100 }, { "d", 100 } }, nullptr, "abcd", 400 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringCache cache(c.limits);
        for (size_t i = 0; i < c.inserts.size(); ++i) {
            // The lookup comes just before the last insert, so in lookupRefreshes a becomes most
            // recent and inserting c evicts b instead.
            if (c.touch && i + 1 == c.inserts.size()) {
                EXPECT_TRUE(cache.object(c.touch));
            }
            cache.setObject(c.inserts[i].key, static_cast<int>(i), c.inserts[i].cost);
        }
        // In bothLimits, d makes four entries, so a goes and 1 + 1 + 8 = 10 fits. In
        // bothLimitsCost that leaves 11, so b goes too, ending at 1 + 9 = 10.
        EXPECT_EQ(cache.totalCost(), c.totalCost);
        EXPECT_EQ(cache.count(), c.kept.size());
        // presentKeys runs last because its lookups reorder the entries.
        EXPECT_EQ(presentKeys(cache, { "a", "b", "c", "d" }), c.kept);
    }
}

TEST(Cache, ReplaceRemoveAndLowerLimits)
{
    StringCache cache;
    cache.setObject("a", 1, 5);
    // Replacing takes the old cost out before adding the new one, so the total is 3, not 8.
    cache.setObject("a", 2, 3);
    EXPECT_EQ(cache.object("a"), 2);
    EXPECT_EQ(cache.totalCost(), 3u);
    EXPECT_TRUE(cache.removeObject("a"));
    EXPECT_FALSE(cache.removeObject("a"));
    EXPECT_EQ(cache.totalCost(), 0u);

    for (int i = 0; i < 5; ++i)
        cache.setObject(std::to_string(i), i, 1);
    // Looking 0 up makes it most recent, so lowering the count to 2 evicts 1, 2 and 3, oldest
    // first, and keeps 0 and 4.
    cache.object("0");
    cache.setLimits({ .count = 2 });
    EXPECT_EQ(presentKeys(cache, { "0", "1", "2", "3", "4" }), "04");
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
    EXPECT_FALSE(cache.object("0"));
}

TEST(Cache, ReleasesValuesWhenEvicted)
{
    Cache<int, std::shared_ptr<int>> cache({ .count = 1 });
    auto first = std::make_shared<int>(1);
    std::weak_ptr<int> watch = first;
    // The cache now holds the only reference, so evicting key 1 when key 2 arrives under a count
    // of 1 must free it.
    cache.setObject(1, std::move(first));
    cache.setObject(2, std::make_shared<int>(2));
    EXPECT_TRUE(watch.expired());
}

TEST(Cache, PurgedOnMemoryWarning)
{
    NotificationCenter center;
    {
        Cache<int, int> cache(center, {});
        cache.setObject(1, 1, 10);
        cache.setObject(2, 2, 10);
        // A notification with another name leaves the cache untouched.
        center.post("SomethingElse");
        EXPECT_EQ(cache.count(), 2u);
        center.post(std::string(kApplicationDidReceiveMemoryWarningNotification));
        EXPECT_EQ(cache.count(), 0u);
        EXPECT_EQ(cache.totalCost(), 0u);
        // The cache still stores and finds values after a purge.
        cache.setObject(3, 3);
        EXPECT_EQ(cache.object(3), 3);
        // The cache adds exactly one observer, and destroying the cache removes it.
        EXPECT_EQ(center.observerCountForTesting(), 1u);
    }
    EXPECT_EQ(center.observerCountForTesting(), 0u);
    // After the cache is gone, a memory warning reaches no observer.
    center.post(std::string(kApplicationDidReceiveMemoryWarningNotification)); // No destroyed cache is called.
}

TEST(Cache, ConcurrentUseKeepsTotals)
{
    NotificationCenter center;
    // Three writers and one thread posting memory warnings race here; at the end the limits must
    // hold, and the costs of the keys still present must add up to totalCost.
    Cache<int, int> cache(center, { .totalCost = 500, .count = 64 });
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Keys run through 0 to 99 and cost key % 13, so 0 to 12; the recount below uses
                // the same formula.
                int key = (i * 7 + t) % 100;
                cache.setObject(key, i, static_cast<size_t>(key % 13));
                cache.object((key + 1) % 100);
                if (i % 97 == 0)
                    cache.removeObject(key);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i)
            center.post(std::string(kApplicationDidReceiveMemoryWarningNotification));
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 64u);
    EXPECT_LE(cache.totalCost(), 500u);
    size_t cost = 0;
    for (int key = 0; key < 100; ++key) {
        if (cache.object(key))
            cost += static_cast<size_t>(key % 13);
    }
    // A mismatch would mean totalCost drifted from the entries while eviction, replacement,
    // removal and purges interleaved.
    EXPECT_EQ(cost, cache.totalCost());
}

} // namespace
} // namespace zephra
