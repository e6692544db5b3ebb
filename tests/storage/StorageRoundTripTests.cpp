// Runs a bundle in zephra-run twice over one store: the first run writes, the second reads back,
// and the files between the runs are the store's format.

#include "dynamic/dynamic.h"
#include "storage/StorageTestSupport.h"
#include "storage/StorageText.h"

#include "tests/support/ProcessRun.h"

#include <gtest/gtest.h>

#include <map>

namespace zephra {
namespace {

using namespace testing_support;

// The script's "key=JSON" report lines, by key.
std::map<std::string, dynamic> reportsIn(const std::string& log)
{
    std::map<std::string, dynamic> result;
    for (const auto& [key, text] : scriptReportLines(log)) {
        try {
            result[key] = parseJson(text);
        } catch (const JsonParseError&) {
        }
    }
    return result;
}

// zephra-run with the module name, its home and data folders in the scratch folder.
ProcessOutcome runApplication(const std::string& module, const ScratchFolder& scratch)
{
    std::vector<std::string> environment;
    for (const std::string& entry : currentEnvironment()) {
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + (scratch / "home"));
    environment.push_back("XDG_DATA_HOME=" + (scratch / "data"));
    return runProcess({ ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "60000", "--module", module, ZEPHRA_STORAGE_APP },
        std::move(environment));
}

TEST(StorageRoundTrip, ASecondRunReadsWhatTheFirstStored)
{
    ScratchFolder scratch;
    ProcessOutcome first = runApplication("StoreValues", scratch);
    ASSERT_EQ(first.exitStatus, 0) << first.standardError;
    auto stored = reportsIn(first.standardError);
    ASSERT_EQ(stored.count("failed"), 0u) << toJson(stored["failed"]);
    ASSERT_EQ(stored.count("stored"), 1u) << first.standardError;
    EXPECT_EQ(stored["stored"]["refused"], dynamic("Invalid key - must be at least one character.  Key: "));

    // The store's files, where and as the format puts them.
    std::string directory = scratch / "data/com.zephra.run/ZPRAsyncLocalStorage_V1";
    std::optional<std::string> manifest = readWholeFile(directory + "/manifest.json");
    ASSERT_TRUE(manifest);
    dynamic members = parseJson(*manifest);
    EXPECT_EQ(members["short"], dynamic("hello"));
    EXPECT_TRUE(members["long"].isNull());
    EXPECT_FALSE(members.contains("doomed"));
    EXPECT_EQ(readWholeFile(directory + "/" + md5Hex("long")), std::string(2000, 'x'));

    ProcessOutcome second = runApplication("ReadValues", scratch);
    ASSERT_EQ(second.exitStatus, 0) << second.standardError;
    auto read = reportsIn(second.standardError);
    ASSERT_EQ(read.count("read"), 1u) << second.standardError;
    EXPECT_EQ(read["read"], parseJson(R"({
        "keys": ["json", "long", "short", "unicode"],
        "short": "hello",
        "longIsIntact": true,
        "unicode": "caf\u00e9 \ud83d\ude00",
        "json": {"a": {"c": 2, "b": 1}, "d": 3},
        "doomed": null,
        "pairs": 4
    })"))
        << toJson(read["read"]);
}

} // namespace
} // namespace zephra
