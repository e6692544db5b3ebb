// Runs the view applications (apps/views.js) in zephra-run, one per case file in expected/, and
// checks from the outside what they left: the native view tree written by --dump-views, the
// script's "key=JSON" report lines in order, and the engine's messages on the log.
//
// A case file holds: "module" (default: the file's name), "arguments" for zephra-run, "reports"
// (every report line, in order, as [key, value]), "log" (texts that must appear on the log),
// "absent" (texts that must not), and "views" (the dumped tree: tag, class, frame in window
// coordinates as [x, y, width, height], children), when the case checks the tree.

#include "dynamic/dynamic.h"
#include "tests/support/ProcessRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zephra {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Runs zephra-run with the arguments, its standard error captured.
ProcessOutcome runZephra(std::vector<std::string> words)
{
    words.insert(words.begin(), ZEPHRA_RUN);
    ProcessOutcome outcome = runProcess(std::move(words));
    // In sanitizer builds every run must be clean; zephra-run ends with _exit(), so the reports
    // are all a run leaves behind.
    for (const char* report : { "WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "runtime error:" })
        EXPECT_EQ(outcome.standardError.find(report), std::string::npos) << outcome.standardError;
    return outcome;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The script's report lines, in order, as [key, value].
dynamic reportsIn(const std::string& log)
{
    dynamic reports = dynamic::array();
    for (const auto& [key, text] : scriptReportLines(log)) {
        try {
            reports.push_back(dynamic::array(key, parseJson(text)));
        } catch (const JsonParseError&) {
        }
    }
    return reports;
}

// Compares a dumped view tree with the expected one; each difference is a failure naming the
// view's path, so a wrong subtree shows where it went wrong.
void expectSameTree(const dynamic& actual, const dynamic& expected, const std::string& path)
{
    if (!actual.isObject()) {
        ADD_FAILURE() << path << ": no view where " << toJson(expected) << " was expected";
        return;
    }
    EXPECT_EQ(actual.getDefault("tag"), expected["tag"]) << path;
    EXPECT_EQ(actual.getDefault("class"), expected["class"]) << path;
    const dynamic& frame = actual.getDefault("frame");
    bool sameFrame = frame.isArray() && frame.size() == 4;
    for (size_t i = 0; sameFrame && i < 4; ++i)
        sameFrame = frame[i].isNumber() && std::fabs(frame[i].asDouble() - expected["frame"][i].asDouble()) < 0.01;
    EXPECT_TRUE(sameFrame) << path << " (tag " << toJson(expected["tag"]) << "): frame " << toJson(frame) << ", expected " << toJson(expected["frame"]);
    const dynamic& children = actual.getDefault("children");
    const dynamic& expectedChildren = expected["children"];
    size_t count = children.isArray() ? children.size() : 0;
    EXPECT_EQ(count, expectedChildren.size()) << path << " (tag " << toJson(expected["tag"]) << "): children " << toJson(children);
    for (size_t i = 0; i < std::min(count, expectedChildren.size()); ++i)
        expectSameTree(children[i], expectedChildren[i], path + "/" + std::to_string(i));
}

std::vector<std::string> caseNames()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ZEPHRA_UI_EXPECTED)) {
        if (entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ViewApplications : public testing::TestWithParam<std::string> { };

TEST_P(ViewApplications, LeaveTheExpectedViewsReportsAndLog)
{
    const std::string name = GetParam();
    dynamic expected = parseJson(readFile(fs::path(ZEPHRA_UI_EXPECTED) / (name + ".json")));
    fs::path dump = fs::path(testing::TempDir()) / ("ui-" + name + "-" + std::to_string(getpid()) + ".json");
    fs::remove(dump);

    std::vector<std::string> arguments { "--headless", "--until-idle", "--run-for", "30000", "--dump-views", dump.string(), "--module",
        expected.getDefault("module", name).asString() };
    const dynamic extraArguments = expected.getDefault("arguments", dynamic::array());
    for (const dynamic& argument : extraArguments.getArray())
        arguments.push_back(argument.asString());
    arguments.push_back(ZEPHRA_UI_APP);
    ProcessOutcome outcome = runZephra(arguments);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(outcome.standardError.find("Run time of"), std::string::npos) << "the run never went idle:\n" << outcome.standardError;

    EXPECT_EQ(toJson(reportsIn(outcome.standardError)), toJson(expected.getDefault("reports", dynamic::array()))) << outcome.standardError;
    const dynamic logged = expected.getDefault("log", dynamic::array());
    for (const dynamic& text : logged.getArray())
        EXPECT_NE(outcome.standardError.find(text.asString()), std::string::npos) << "missing from the log: " << text.asString() << "\n" << outcome.standardError;
    const dynamic absent = expected.getDefault("absent", dynamic::array());
    for (const dynamic& text : absent.getArray())
        EXPECT_EQ(outcome.standardError.find(text.asString()), std::string::npos) << "on the log: " << text.asString();

    ASSERT_TRUE(fs::exists(dump)) << "no view dump\n" << outcome.standardError;
    dynamic views = parseJson(readFile(dump));
    fs::remove(dump);
    if (expected.contains("views"))
        expectSameTree(views, expected["views"], "root");
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewApplications, testing::ValuesIn(caseNames()),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// A dump that cannot be written is reported, and the run ends with a failure status rather than
// quietly leaving no file.
TEST(ViewDump, AnUnwritablePathIsAnError)
{
    ProcessOutcome outcome = runZephra({ "--headless", "--until-idle", "--run-for", "30000", "--module", "TreeLayout", "--dump-views",
        "/nonexistent-folder/views.json", ZEPHRA_UI_APP });
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find("Cannot write the view dump to /nonexistent-folder/views.json"), std::string::npos) << outcome.standardError;
}

} // namespace
} // namespace zephra
