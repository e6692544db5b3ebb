// A script bundle run by zephra-run uses fetch, XMLHttpRequest and AbortController against the
// loopback server and prints what it got.

#include "LoopbackServer.h"
#include "tests/support/ProcessRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace zephra {
namespace {

using namespace testing_support;

// The script's "key=JSON" report lines, by key.
std::map<std::string, nlohmann::json> reportsIn(const std::string& log)
{
    // Lines whose text fails to parse are dropped, because parse with exceptions off returns a
    // discarded value; a repeated key keeps its last value.
    std::map<std::string, nlohmann::json> result;
    for (const auto& [key, text] : scriptReportLines(log)) {
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (!value.is_discarded())
            result[key] = value;
    }
    return result;
}

ProcessOutcome runBundle(const LoopbackServer& server)
{
    std::vector<std::string> environment = currentEnvironment();
    // The child gets this process's environment plus the server's certificate authority file, so
    // its https requests can trust the loopback server.
    environment.push_back("ZEPHRA_EXTRA_CA_FILE_FOR_TESTING=" + server.certificateAuthorityFile());
    // The script is given the base URLs with an empty path and adds its own paths to them.
    nlohmann::json props = { { "http", server.httpURL("") }, { "https", server.httpsURL("") } };
    return runProcess({ ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "60000", "--module", "FetchLoopback", "--initial-props",
                          props.dump(), ZEPHRA_FETCH_APP },
        std::move(environment));
}

TEST(FetchBundle, ScriptFetchesFromTheLoopbackServer)
{
    LoopbackServer server;
    ASSERT_TRUE(server.isRunning());
    ProcessOutcome run = runBundle(server);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    auto reports = reportsIn(run.standardError);
    // A "failed" report stops the test at once; the message, which prints that report, is built
    // only when the assertion fails.
    ASSERT_EQ(reports.count("failed"), 0u) << reports["failed"].dump();
    EXPECT_EQ(reports["small"], nlohmann::json::parse(R"({"status":200,"ok":true,"text":"ok","type":"text/plain"})")) << run.standardError;
    EXPECT_EQ(reports["posted"], nlohmann::json::parse(R"({"method":"POST","header":"yes","multipart":true})"));
    EXPECT_EQ(reports["bytes"], nlohmann::json::parse("[120,120,120,120,120]"));
    // The expected text is "café ok" in UTF-8, so a multi-byte character has to come through
    // intact.
    EXPECT_EQ(reports["split"]["text"], "caf\xC3\xA9 ok");
    EXPECT_EQ(reports["split"]["progressText"], "caf\xC3\xA9 ok");
    EXPECT_EQ(reports["split"]["status"], 200);
    // These are the XMLHttpRequest readyState values from opened through done, in order.
    EXPECT_EQ(reports["split"]["states"], nlohmann::json::parse("[1,2,3,4]"));
    EXPECT_EQ(reports["aborted"], "AbortError");
    EXPECT_EQ(reports["refused"], "Network request failed");
    EXPECT_EQ(reports["cookies"], nlohmann::json::parse(R"({"cleared":true,"again":false})"));
}

} // namespace
} // namespace zephra
