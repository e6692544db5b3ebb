/*
 * Checks the log through a recording sink: records reach it with their source, file and line;
 * threshold and clamping drop or adjust levels; long messages survive formatting; the default sink
 * writes to the system log; and sinks can be swapped while other threads log. Sink and threshold
 * are process-wide, so each test restores them when it ends.
 */
#include "Zephra/Base/Logging/ZPRLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zephra {
namespace {

// One copy of each argument a sink call receives.
struct Record {
    ZPRLogLevel level;
    ZPRLogSource source;
    std::optional<std::string> file;
    std::optional<int64_t> line;
    std::string message;
};

// Installs a recording sink for one test and restores the default afterwards.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Appends without locking; the fixture's tests log from one thread only.
        ZPRSetLogFunction([this](ZPRLogLevel level, ZPRLogSource source, const std::optional<std::string>& file,
                              std::optional<int64_t> line, const std::string& message) {
            records.push_back({ level, source, file, line, message });
        });
    }
    void TearDown() override
    {
        // Restores the default sink and the trace threshold so later tests see the starting state.
        ZPRSetLogFunction(nullptr);
        ZPRSetLogThreshold(ZPRLogLevelTrace);
    }
    std::vector<Record> records;
};

TEST_F(LogTest, RecordsReachTheSinkWithSourceFileAndLine)
{
    ZPRLogJavaScript(ZPRLogLevelTrace, "from script");
    ZPRLogNative(ZPRLogLevelWarning, "/src/Engine.cpp", 0, "no line %d", 1);
    ZPRLogNative(ZPRLogLevelInfo, nullptr, 12, "no file");
    // The format's default source_location captures the line of the call itself, so the expected
    // line is the next one.
    int expectedLine = __LINE__ + 1;
    ZPRLogError("value %s=%d", "x", 3);

    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].source, ZPRLogSourceJavaScript);
    EXPECT_EQ(records[0].level, ZPRLogLevelTrace);
    EXPECT_FALSE(records[0].file);
    EXPECT_FALSE(records[0].line);
    EXPECT_EQ(records[0].message, "from script");

    EXPECT_EQ(records[1].source, ZPRLogSourceNative);
    EXPECT_EQ(records[1].file, std::optional<std::string>("/src/Engine.cpp"));
    EXPECT_FALSE(records[1].line);
    EXPECT_EQ(records[1].message, "no line 1");

    EXPECT_FALSE(records[2].file);
    EXPECT_EQ(records[2].line, std::optional<int64_t>(12));

    EXPECT_EQ(records[3].level, ZPRLogLevelError);
    EXPECT_EQ(records[3].message, "value x=3");
    EXPECT_EQ(records[3].line, std::optional<int64_t>(expectedLine));
    ASSERT_TRUE(records[3].file);
    // The location is this test file's own path, whatever directory the build uses.
    EXPECT_NE(records[3].file->find("ZPRLogTests.cpp"), std::string::npos);
}

TEST_F(LogTest, ThresholdDropsAndLevelsAreClamped)
{
    // With the threshold at warning, the info records are dropped before formatting, while a
    // script level of 99 is clamped to fatal and kept.
    ZPRSetLogThreshold(ZPRLogLevelWarning);
    ZPRLogInfo("dropped");
    ZPRLogJavaScript(ZPRLogLevelInfo, "dropped");
    ZPRLogWarn("kept");
    ZPRLogJavaScript(99, "clamped to fatal");
    ZPRSetLogThreshold(ZPRLogLevelTrace);
    // -5 clamps to trace, which passes only because the threshold was lowered again first.
    ZPRLogNative(-5, nullptr, 0, "clamped to trace");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "kept");
    EXPECT_EQ(records[1].level, ZPRLogLevelFatal);
    EXPECT_EQ(records[2].level, ZPRLogLevelTrace);
}

TEST(Log, LongMessagesAreFormattedWhole)
{
    std::string captured;
    ZPRSetLogFunction([&](ZPRLogLevel, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>,
                          const std::string& message) { captured = message; });
    std::string big(5000, 'x');
    // The result is 5002 characters, well past the 512-byte first buffer, so formatting takes the
    // second, heap-allocated pass.
    ZPRLogInfo("[%s]", big.c_str());
    ZPRSetLogFunction(nullptr);
    EXPECT_EQ(captured, "[" + big + "]");
}

TEST(Log, DefaultSinkWritesOneLinePerRecordWithLevelAndSource)
{
    // Sets no sink, so the default sink writes; the expected stderr shows info mapped to "info",
    // error to "error", and the category naming the source.
    ZPRSetLogFunction(nullptr);
    testing::internal::CaptureStderr();
    ZPRLogJavaScript(ZPRLogLevelInfo, "hello from script");
    ZPRLogError("native failure %d", 7);
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output,
        "com.zephra.log:javascript info: hello from script\n"
        "com.zephra.log:native error: native failure 7\n");
}

TEST(Log, SinkCanBeSwappedWhileOtherThreadsLog)
{
    // Every record reaches exactly one of the sinks, however the swaps interleave with logging.
    std::atomic<int> first { 0 };
    std::atomic<int> second { 0 };
    auto counter = [](std::atomic<int>& count) {
        return [&count](ZPRLogLevel, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>,
                   const std::string&) { count.fetch_add(1, std::memory_order_relaxed); };
    };
    ZPRSetLogFunction(counter(first));
    constexpr int kThreads = 3;
    constexpr int kRecords = 2000;
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t)
        loggers.emplace_back([] {
            for (int i = 0; i < kRecords; ++i)
                ZPRLogInfo("record %d", i);
        });
    // The first swap installs the second counter and the last swap the first; a record that took a
    // sink before a swap still finishes on it, so no record is lost or counted twice.
    for (int swap = 0; swap < 200; ++swap)
        ZPRSetLogFunction(counter(swap % 2 ? first : second));
    for (auto& thread : loggers)
        thread.join();
    ZPRSetLogFunction(nullptr);
    // Three threads of 2000 records each must add up to 6000 across both counters.
    EXPECT_EQ(first + second, kThreads * kRecords);
}

} // namespace
} // namespace zephra
