/*
 * Checks the performance logger: a fresh table reads all zeros, a mark pair keeps the first stop
 * and refuses a second, append pairs accumulate, set and add write values, and an out-of-range tag
 * changes nothing. The fixture captures info messages to see the unbalanced-call notices.
 */
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"

#include "Zephra/Base/Logging/ZPRLog.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

class PerformanceLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only info records are kept, the level of the unbalanced-call notices; the error for a
        // bad tag is not collected.
        ZPRSetLogFunction([this](ZPRLogLevel level, ZPRLogSource, const std::optional<std::string>&,
                              std::optional<int64_t>, const std::string& message) {
            if (level == ZPRLogLevelInfo)
                infos.push_back(message);
        });
    }
    void TearDown() override { ZPRSetLogFunction(nullptr); }
    std::vector<std::string> infos;
};

TEST_F(PerformanceLoggerTest, FreshLoggerHoldsZeros)
{
    ZPRPerformanceLogger logger;
    EXPECT_EQ(logger.valuesForTags(), std::vector<int64_t>(38, 0));
}

TEST_F(PerformanceLoggerTest, StartStopKeepsStopTimeAndRefusesASecondStop)
{
    ZPRPerformanceLogger logger;
    logger.markStartForTag(ZPRPerfScriptRun);
    logger.markStopForTag(ZPRPerfScriptRun);
    int64_t stop = logger.valueForTag(ZPRPerfScriptRun);
    // Index 2 is the start slot of tag 1, the tag being timed here.
    EXPECT_GE(stop, logger.valuesForTags()[2]);
    EXPECT_GE(logger.durationForTag(ZPRPerfScriptRun), 0);
    // Value is already set, so this stop only logs and leaves the recorded time unchanged.
    logger.markStopForTag(ZPRPerfScriptRun);
    EXPECT_EQ(logger.valueForTag(ZPRPerfScriptRun), stop);
    EXPECT_EQ(infos, std::vector<std::string> { "Unbalanced calls start/end for tag 1" });
}

TEST_F(PerformanceLoggerTest, AppendPairsAccumulateAndUnbalancedStopsChangeNothing)
{
    ZPRPerformanceLogger logger;
    // Seeds 5 and clears start; each append pair then adds its elapsed milliseconds, possibly 0,
    // so the total is at least 5.
    logger.setValue(5, ZPRPerfRequireTime);
    logger.appendStartForTag(ZPRPerfRequireTime);
    logger.appendStopForTag(ZPRPerfRequireTime);
    logger.appendStartForTag(ZPRPerfRequireTime);
    logger.appendStopForTag(ZPRPerfRequireTime);
    int64_t total = logger.valueForTag(ZPRPerfRequireTime);
    EXPECT_GE(total, 5);
    EXPECT_EQ(logger.valuesForTags()[2 * ZPRPerfRequireTime], 0); // Start cleared after each stop.
    // Start was cleared by the last stop, so this one only logs and the total stays.
    logger.appendStopForTag(ZPRPerfRequireTime);
    EXPECT_EQ(logger.valueForTag(ZPRPerfRequireTime), total);
    EXPECT_EQ(infos, std::vector<std::string> { "Unbalanced calls start/end for tag 6" });

    logger.addValue(2, ZPRPerfRequireCount);
    logger.addValue(3, ZPRPerfRequireCount);
    EXPECT_EQ(logger.valueForTag(ZPRPerfRequireCount), 5);
    // setValue clears start, so the duration equals the value, -1.
    logger.setValue(-1, ZPRPerfScriptSize);
    EXPECT_EQ(logger.durationForTag(ZPRPerfScriptSize), -1);
}

TEST_F(PerformanceLoggerTest, OutOfRangeTagIsLoggedAndIgnored)
{
    ZPRPerformanceLogger logger;
    // ZPRPLSize is one past the last tag, so this call is rejected and the table stays all zeros.
    logger.setValue(1, ZPRPLSize);
    EXPECT_EQ(logger.valueForTag(99), 0);
    EXPECT_EQ(logger.valuesForTags(), std::vector<int64_t>(38, 0));
}

} // namespace
} // namespace zephra
