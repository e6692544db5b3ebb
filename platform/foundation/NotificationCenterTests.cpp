/*
 * Tests the notification centre's contract: which observers a post reaches by name and object,
 * what a notification carries, how tokens end a registration, and what happens when callbacks
 * remove observers, throw, or race with removal on other threads. Each test builds its own
 * NotificationCenter and records calls into local vectors or counters captured by reference.
 * Expectations compare whole vectors, so they fix the call order as well as the set of observers
 * reached, and that order is the order of registration.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zephra {
namespace {

// In the expectations an empty name and a null object act as wildcards. For example, posting
// "changed" with objectY reaches nameAnyObject and anyNameAnyObject. It does not reach
// nameObjectX, whose object differs, nor otherName, whose name differs.
TEST(NotificationCenter, MatchesByNameAndObject)
{
    int objectX = 0, objectY = 0;
    struct ObserverCase {
        const char* label;
        const char* name;
        const void* object;
    };
    const ObserverCase observers[] = {
        { "nameAnyObject", "changed", nullptr },
        { "nameObjectX", "changed", &objectX },
        { "anyNameAnyObject", "", nullptr },
        { "otherName", "other", nullptr },
    };
    struct PostCase {
        const char* label;
        const char* name;
        const void* object;
        std::vector<std::string> called;
    };
    const PostCase cases[] = {
        { "objectX", "changed", &objectX, { "nameAnyObject", "nameObjectX", "anyNameAnyObject" } },
        { "objectY", "changed", &objectY, { "nameAnyObject", "anyNameAnyObject" } },
        { "noObject", "changed", nullptr, { "nameAnyObject", "anyNameAnyObject" } },
        { "otherName", "other", &objectX, { "anyNameAnyObject", "otherName" } },
        { "unknownName", "nobody", nullptr, { "anyNameAnyObject" } },
    };

    NotificationCenter center;
    std::vector<std::string> called;
    // The tokens are kept for the whole test, because dropping one would end its registration, as
    // TokenLifetime checks.
    std::vector<ObserverToken> tokens;
    for (auto& observer : observers)
        tokens.push_back(center.addObserver(observer.name, observer.object, [&, label = observer.label](const Notification&) { called.push_back(label); }));
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        called.clear();
        center.post(c.name, c.object);
        EXPECT_EQ(called, c.called);
    }
}

// The userInfo lookup is typed. The entry stored as a shared_ptr<string> is found under that type,
// but asking for int under the same key yields nullptr, and so does asking for a missing key.
TEST(NotificationCenter, CarriesUserInfoAndObject)
{
    NotificationCenter center;
    auto shared = std::make_shared<std::string>("bridge");
    int object = 0;
    std::shared_ptr<std::string> received;
    const void* receivedObject = nullptr;
    auto token = center.addObserver("loaded", nullptr, [&](const Notification& notification) {
        receivedObject = notification.object;
        if (auto value = notification.userInfoValue<std::shared_ptr<std::string>>("bridge"))
            received = *value;
        EXPECT_EQ(notification.userInfoValue<int>("bridge"), nullptr);
        EXPECT_EQ(notification.userInfoValue<int>("missing"), nullptr);
    });
    center.post("loaded", &object, { { "bridge", shared } });
    EXPECT_EQ(received, shared);
    EXPECT_EQ(receivedObject, &object);
}

// Callbacks change the observer list during a post. first removes itself and third, then registers
// a new observer. third is skipped in that same post, and the added observer only runs from the
// next post on.
TEST(NotificationCenter, RemovalDuringPost)
{
    NotificationCenter center;
    std::vector<std::string> called;
    ObserverToken first, second, third, addedDuringPost;
    auto ownedByFirst = std::make_shared<int>(7);
    first = center.addObserver("n", nullptr, [&, ownedByFirst](const Notification&) {
        called.push_back("first");
        first.reset(); // Itself: its captures must stay valid until it returns.
        third.reset(); // Another observer, not yet reached in this post.
        called.push_back("first:" + std::to_string(*ownedByFirst));
        // The new token is stored in a variable of the test, so the observer stays registered and
        // counts among the two left at the end.
        addedDuringPost = center.addObserver("n", nullptr, [&](const Notification&) { called.push_back("added"); });
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { called.push_back("second"); });
    third = center.addObserver("n", nullptr, [&](const Notification&) { called.push_back("third"); });
    // After this reset the callback's copy is the only owner of the int. Reading 7 after
    // first.reset() therefore shows that the callback's captures survive until it returns.
    ownedByFirst.reset();

    center.post("n");
    EXPECT_EQ(called, (std::vector<std::string> { "first", "first:7", "second" }));
    called.clear();
    center.post("n");
    EXPECT_EQ(called, (std::vector<std::string> { "second", "added" }));
    // The two left are second and the observer added during the first post, since first and third
    // were removed.
    EXPECT_EQ(center.observerCountForTesting(), 2u);
}

// A registration ends when its token is destroyed, when another registration is move-assigned over
// it, through removeObserver and through reset(). A token may also outlive its centre.
TEST(NotificationCenter, TokenLifetime)
{
    int calls = 0;
    ObserverToken outlivesCenter;
    {
        NotificationCenter center;
        {
            auto scoped = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
            center.post("n");
        }
        center.post("n");
        EXPECT_EQ(calls, 1);

        ObserverToken token = center.addObserver("n", nullptr, [&](const Notification&) { calls += 10; });
        // The moved-from token is inactive, and the post below still reaches the observer, which
        // is now held by moved.
        ObserverToken moved = std::move(token);
        EXPECT_FALSE(token.isActive());
        center.post("n");
        // The first observer's single call gives 1 and this one adds 10, which makes 11.
        EXPECT_EQ(calls, 11);
        moved = center.addObserver("n", nullptr, [&](const Notification&) { calls += 100; }); // Replaces (removes) the old one.
        center.post("n");
        // 11 + 100 = 111, which shows the +10 observer no longer runs once moved was assigned over
        // it.
        EXPECT_EQ(calls, 111);
        center.removeObserver(moved);
        center.post("n");
        EXPECT_EQ(calls, 111);
        outlivesCenter = center.addObserver("n", nullptr, [](const Notification&) {});
    }
    EXPECT_TRUE(outlivesCenter.isActive());
    outlivesCenter.reset(); // The centre is gone: nothing to do, and no crash.
    EXPECT_FALSE(outlivesCenter.isActive());
}

// An exception from a callback leaves post and ends that post, so later observers are not called.
// The centre must also stop treating that call as still running.
TEST(NotificationCenter, ThrowingCallbackEndsItsCall)
{
    NotificationCenter center;
    int later = 0;
    auto throwing = center.addObserver("n", nullptr, [](const Notification&) { throw std::runtime_error("boom"); });
    auto after = center.addObserver("n", nullptr, [&](const Notification&) { ++later; });
    EXPECT_THROW(center.post("n"), std::runtime_error);
    EXPECT_EQ(later, 0);
    throwing.reset(); // Would wait forever if the throwing call were still counted.
    center.post("n");
    EXPECT_EQ(later, 1);
}

// Posters on several threads race with a thread that adds, removes and then destroys what each
// observer captures. Once removal returns the callback must never run: under a sanitizer, a late
// call reads freed memory; in any build it trips the removed flag.
TEST(NotificationCenter, ConcurrentPostAndRemove)
{
    NotificationCenter center;
    std::atomic<bool> stop = false;
    std::atomic<int> callsAfterRemoval = 0;
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i) {
        posters.emplace_back([&] {
            while (!stop.load())
                center.post("tick");
        });
    }

    struct Captured {
        std::atomic<bool> removed = false;
        std::mutex lock;
        std::condition_variable calledOnce;
        bool wasCalled = false; // Guarded by lock.
    };
    // Each round waits until a poster has called the new observer at least once. Removal therefore
    // always happens while posts are live.
    for (int round = 0; round < 200; ++round) {
        auto captured = std::make_unique<Captured>();
        Captured* raw = captured.get();
        // The callback holds only a raw pointer, so a call after captured is freed would read
        // freed memory.
        ObserverToken token = center.addObserver("tick", nullptr, [raw, &callsAfterRemoval](const Notification&) {
            if (raw->removed.load())
                ++callsAfterRemoval;
            std::lock_guard guard(raw->lock);
            raw->wasCalled = true;
            raw->calledOnce.notify_all();
        });
        {
            std::unique_lock guard(raw->lock);
            raw->calledOnce.wait(guard, [&] { return raw->wasCalled; });
        }
        token.reset();
        // This is set only after reset() has returned, so any callback that sees it ran after
        // removal.
        raw->removed = true;
        captured.reset();
    }
    stop = true;
    for (auto& thread : posters)
        thread.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
    // Every round reset its token, so no observer remains.
    EXPECT_EQ(center.observerCountForTesting(), 0u);
}

} // namespace
} // namespace zephra
