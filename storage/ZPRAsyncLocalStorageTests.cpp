#include "storage/ZPRAsyncLocalStorage.h"

#include "platform/dispatch/SerialQueue.h"
#include "storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>

namespace zephra {
namespace {

using namespace testing_support;

// The module on its own serial queue, called as the bridge calls it: one task per call.
class ZPRAsyncLocalStorageTest : public testing::Test {
protected:
    ZPRAsyncLocalStorageTest()
        : m_module(std::make_shared<ZPRAsyncLocalStorage>(StorageLocation { m_scratch / "support", m_scratch / "documents", "com.example" }))
        , m_queue(SerialQueue::create("com.zephra.AsyncLocalStorageQueue"))
    {
        m_module->setMethodQueue(m_queue);
    }

    std::string manifestPath() const { return m_scratch / "support/com.example/ZPRAsyncLocalStorage_V1/manifest.json"; }
    dynamic manifestOnDisk() const
    {
        std::optional<std::string> text = readWholeFile(manifestPath());
        return text ? parseJson(*text) : dynamic(nullptr);
    }
    // Holds the queue until the returned latch is counted down, so that calls posted meanwhile
    // queue up behind each other.
    std::shared_ptr<std::latch> holdQueue()
    {
        auto gate = std::make_shared<std::latch>(1);
        m_queue->async([gate] { gate->wait(); });
        return gate;
    }
    size_t manifestWrites()
    {
        size_t count = 0;
        m_queue->sync([&] { count = m_module->manifestWriteCountForTesting(); });
        return count;
    }

    ScratchFolder m_scratch;
    std::shared_ptr<ZPRAsyncLocalStorage> m_module;
    std::shared_ptr<SerialQueue> m_queue;
};

// Writes queued together share one manifest write, and each calls back only once its key is in
// the manifest on disk.
TEST_F(ZPRAsyncLocalStorageTest, QueuedWritesShareOneDurableManifestWrite)
{
    constexpr int kWrites = 200;
    std::mutex lock;
    std::vector<std::string> missingWhenCalledBack; // Guarded by lock.
    std::latch done(kWrites);
    auto gate = holdQueue();
    for (int i = 0; i < kWrites; ++i) {
        std::string key = "key" + std::to_string(i);
        std::string value = i % 10 == 0 ? std::string(2000, 'v') : "value" + std::to_string(i);
        m_queue->async([this, key, value, &lock, &missingWhenCalledBack, &done] {
            m_module->multiSet(dynamic::array(dynamic::array(key, value)), [this, key, &lock, &missingWhenCalledBack, &done](dynamic::Array arguments) {
                EXPECT_TRUE(arguments.at(0).isNull());
                if (!manifestOnDisk().contains(key)) {
                    std::lock_guard guard(lock);
                    missingWhenCalledBack.push_back(key);
                }
                done.count_down();
            });
        });
    }
    gate->count_down();
    done.wait();
    EXPECT_EQ(manifestWrites(), 1u);
    std::lock_guard guard(lock);
    EXPECT_TRUE(missingWhenCalledBack.empty()) << missingWhenCalledBack.size() << " callbacks came before their write was on disk";
}

// Calls that arrive while a group is being written are committed together by the next write.
TEST_F(ZPRAsyncLocalStorageTest, CallsArrivingDuringAWriteFormTheNextGroup)
{
    constexpr int kSecondGroup = 50;
    std::latch done(1 + kSecondGroup);
    m_queue->async([this, &done] {
        m_module->multiSet(dynamic::array(dynamic::array("first", "1")), [this, &done](dynamic::Array) {
            // Called after the first group's write: these arrive behind it.
            for (int i = 0; i < kSecondGroup; ++i) {
                m_queue->async([this, i, &done] {
                    m_module->multiSet(dynamic::array(dynamic::array("second" + std::to_string(i), "2")), [&done](dynamic::Array) { done.count_down(); });
                });
            }
            done.count_down();
        });
    });
    done.wait();
    EXPECT_EQ(manifestWrites(), 2u);
    EXPECT_EQ(manifestOnDisk().size(), size_t(1 + kSecondGroup));
}

// Callbacks come in the order of the calls, and every operation answers in its shape.
TEST_F(ZPRAsyncLocalStorageTest, CallbacksKeepTheOrderOfTheCalls)
{
    std::mutex lock;
    std::vector<std::pair<std::string, dynamic>> answers; // Guarded by lock.
    auto record = [&](std::string name) {
        return [&lock, &answers, name](dynamic::Array arguments) {
            std::lock_guard guard(lock);
            answers.emplace_back(name, dynamic(std::move(arguments)));
        };
    };
    auto gate = holdQueue();
    auto post = [&](std::function<void()> call) { m_queue->async(std::move(call)); };
    post([&] { m_module->multiSet(parseJson(R"([["a","1"],["b","{\"x\":1}"]])"), record("set")); });
    post([&] { m_module->multiGet(parseJson(R"(["a","b","none"])"), record("get")); });
    post([&] { m_module->multiMerge(parseJson(R"([["b","{\"y\":2}"]])"), record("merge")); });
    post([&] { m_module->multiRemove(parseJson(R"(["a"])"), record("remove")); });
    post([&] { m_module->getAllKeys(record("keys")); });
    post([&] { m_module->multiSet(parseJson(R"([["",""]])"), record("badSet")); });
    post([&] { m_module->clear(record("clear")); });
    post([&] { m_module->getAllKeys(record("keysAfterClear")); });
    gate->count_down();
    m_queue->sync([] {});
    // The last commit may still be queued behind the marker above.
    m_queue->sync([] {});

    std::lock_guard guard(lock);
    static const struct {
        const char* name;
        const char* arguments;
    } expected[] = {
        { "set", "[null]" },
        { "get", R"([null,[["a","1"],["b","{\"x\":1}"],["none",null]]])" },
        { "merge", "[null]" },
        { "remove", "[null]" },
        { "keys", R"([null,["b"]])" },
        { "badSet", R"([[{"key":"","message":"Invalid key - must be at least one character.  Key: "}]])" },
        { "clear", "[null]" },
        { "keysAfterClear", "[null,[]]" },
    };
    ASSERT_EQ(answers.size(), std::size(expected));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(answers[i].first, expected[i].name);
        EXPECT_EQ(answers[i].second, parseJson(expected[i].arguments)) << toJson(answers[i].second);
    }
}

// Whatever waits for a commit when the bridge goes is written.
TEST_F(ZPRAsyncLocalStorageTest, InvalidateCommitsWhatWaits)
{
    bool calledBack = false;
    m_queue->sync([&] {
        m_module->multiSet(parseJson(R"([["k","v"]])"), [&](dynamic::Array) { calledBack = true; });
        m_module->invalidate();
        EXPECT_TRUE(calledBack);
    });
    EXPECT_EQ(manifestOnDisk(), parseJson(R"({"k":"v"})"));
}

} // namespace
} // namespace zephra
