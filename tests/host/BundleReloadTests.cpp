// zephra-run --watch: replacing the bundle file while the run goes on reloads it, and the new
// application runs under the next root tag in place of the old one.

#include "dynamic/dynamic.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ProcessRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zephra {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the file next to its place and renames it there, as editors and bundlers do.
void replaceFile(const fs::path& path, const std::string& text)
{
    fs::path next = path;
    next += ".next";
    std::ofstream(next, std::ios::binary) << text;
    fs::rename(next, path);
}

TEST(BundleReload, TheReplacedBundleRunsUnderTheNextRootTagAndTheOldViewsAreGone)
{
    // Generous limits: they only bound a failing run, a passing one never waits for them.
    constexpr auto kLimit = std::chrono::seconds(60);
    const std::string first = readFile(ZEPHRA_HOST_APP);
    // The bundler rewrites the declaration; the string literal is what stays.
    const std::string marker = "GENERATION = \"first\"";
    ASSERT_NE(first.find(marker), std::string::npos);
    std::string second = first;
    second.replace(second.find(marker), marker.size(), "GENERATION = \"second\"");

    const fs::path directory = fs::path(testing::TempDir()) / ("host-reload-" + std::to_string(getpid()));
    fs::create_directories(directory);
    const fs::path bundle = directory / "main.jsbundle";
    const fs::path dump = directory / "views.json";
    const fs::path log = directory / "run.log";
    replaceFile(bundle, first);

    BackgroundProcess run({ ZEPHRA_RUN, "--headless", "--watch", "--module", "Reload", "--dump-views", dump.string(), bundle.string() },
        currentEnvironment(), log.string());
    ASSERT_TRUE(run.started()) << run.startError();
    ASSERT_TRUE(run.waitForText(R"(ran={"generation":"first")", kLimit)) << run.standardError();
    replaceFile(bundle, second);
    ASSERT_TRUE(run.waitForText(R"(ran={"generation":"second")", kLimit)) << run.standardError();
    ::kill(run.pid(), SIGTERM);
    ASSERT_EQ(run.waitForExit(kLimit), 0) << run.standardError();

    const std::string output = run.standardError();
    std::vector<std::string> reports;
    for (const auto& [key, text] : scriptReportLines(output))
        reports.push_back(key + "=" + text);
    const std::vector<std::string> expected {
        R"(ran={"generation":"first","rootTag":1,"initialProps":{}})",
        R"(ran={"generation":"second","rootTag":11,"initialProps":{}})",
    };
    EXPECT_EQ(reports, expected) << output;
    EXPECT_NE(output.find(R"(Running application Reload ({"rootTag":1,"initialProps":{}}))"), std::string::npos) << output;

    // Only the second application's one view, under the new root.
    dynamic views = parseJson(readFile(dump));
    EXPECT_EQ(views["tag"].asInt(), 11);
    ASSERT_EQ(views["children"].size(), 1u) << toJson(views);
    EXPECT_EQ(views["children"][0]["frame"][3].asDouble(), 77);
    fs::remove_all(directory);
}

} // namespace
} // namespace zephra
