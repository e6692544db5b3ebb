/*
 * Runs runBundleCommand in-process against a per-test temporary folder. file() writes inputs,
 * run() calls the command with its messages captured in m_errors, and read() or the bundle readers
 * check the output. The cases cover a RAM bundle read back by id, refused command lines and module
 * folders with their statuses and messages, bytecode through stub preparers, and a unit prepared
 * by the real runtime that is then run in a fresh SpiderMonkey runtime.
 */
#include "tools/zephra-bundle/BundleCommand.h"
#include "tools/zephra-bundle/RuntimePreparer.h"

#include "ZephraCommon/cxxzephra/BundleHeader.h"
#include "ZephraCommon/cxxzephra/BytecodeBundle.h"
#include "ZephraCommon/cxxzephra/JSIndexedRAMBundle.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zephra {
namespace {

namespace fs = std::filesystem;

class BundleCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the test, so tests never share files, and remove_all clears
        // anything left by an earlier run.
        m_folder = fs::path(testing::TempDir()) / ("BundleCommandTests-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "modules");
    }

    std::string file(const std::string& name, const std::string& content)
    {
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before the command runs.
        std::ofstream(m_folder / name, std::ios::binary) << content;
        return (m_folder / name).string();
    }
    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    std::string read(const std::string& name) const
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The default empty preparer makes the bytecode mode report that it is not available.
    int run(const std::vector<std::string>& arguments, const ScriptPreparer& preparer = {})
    {
        // The buffer is cleared so that each check sees only this run's messages.
        m_errors.str("");
        return runBundleCommand(arguments, m_errors, preparer);
    }

    fs::path m_folder;
    std::ostringstream m_errors;
};

TEST_F(BundleCommandTest, RAMBundleReadsBack)
{
    file("startup.js", "require(0);");
    // The ids 0 and 12 need not be contiguous; id 5 has no file, so asking for it must throw.
    file("modules/0.js", "require(12);");
    file("modules/12.js", "twelve();");
    ASSERT_EQ(run({ "ram", "--startup", path("startup.js"), "--modules", path("modules"), path("out.jsbundle") }), 0)
        << m_errors.str();

    std::string bytes = read("out.jsbundle");
    EXPECT_EQ(bundleKindFromHeader(bundleHeader(bytes.data(), bytes.size())), BundleKind::IndexedRAMBundle);
    JSIndexedRAMBundle bundle(path("out.jsbundle"));
    auto startup = bundle.takeStartupCode();
    EXPECT_STREQ(startup->c_str(), "require(0);");
    EXPECT_EQ(bundle.moduleForId(0).code, "require(12);");
    EXPECT_EQ(bundle.moduleForId(12).code, "twelve();");
    EXPECT_THROW(bundle.moduleForId(5), RAMBundleError);
    // A successful run renames the temporary file away.
    EXPECT_FALSE(fs::exists(path("out.jsbundle.partial")));
}

TEST_F(BundleCommandTest, RAMBundleRefusals)
{
    file("startup.js", "start();");
    struct Case {
        const char* name;
        std::string moduleFile; // Added to modules/ before the run, when not empty.
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // The statuses follow the command: a missing --modules or a second output is usage (2), while
    // a bad module name, a leading zero or a missing startup file is thrown and reported as 1.
    const std::vector<Case> cases = {
        { "noModules", "", { "ram", "--startup", path("startup.js"), path("out.jsbundle") }, 2, "needs --startup" },
        { "twoOutputs", "", { "ram", "--startup", path("startup.js"), "--modules", path("modules"), path("a"), path("b") },
            2, "unexpected argument" },
        { "nameNotAnId", "util.js", { "ram", "--startup", path("startup.js"), "--modules", path("modules"), path("out.jsbundle") },
            1, "util.js is not a file named <id>.js" },
        { "leadingZero", "07.js", { "ram", "--startup", path("startup.js"), "--modules", path("modules"), path("out.jsbundle") },
            1, "07.js" },
        { "missingStartup", "", { "ram", "--startup", path("none.js"), "--modules", path("modules"), path("out.jsbundle") },
            1, "cannot open" },
        { "unknownMode", "", { "zip", path("out.jsbundle") }, 2, "unknown mode zip" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case, so util.js from one case does not leak into the
        // next.
        fs::remove_all(m_folder / "modules");
        fs::create_directories(m_folder / "modules");
        if (!c.moduleFile.empty())
            file("modules/" + c.moduleFile, "x();");
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_NE(m_errors.str().find(c.message), std::string::npos) << m_errors.str();
        // No refusal may leave an output file behind.
        EXPECT_FALSE(fs::exists(path("out.jsbundle")));
    }
}

TEST_F(BundleCommandTest, BytecodeBundleHoldsThePreparedUnit)
{
    file("in.js", "var a = 1;");
    std::vector<std::string> arguments = { "bytecode", path("in.js"), path("out.jsbundle") };

    // With no preparer, the bytecode mode fails with status 1.
    EXPECT_EQ(run(arguments), 1);
    EXPECT_NE(m_errors.str().find("not available"), std::string::npos);

    // The preparer's exception text reaches the message line through runBundleCommand's catch, and
    // nothing is written.
    auto failing = [](const std::string&, const std::string&) -> std::string { throw std::runtime_error("SyntaxError"); };
    EXPECT_EQ(run(arguments, failing), 1);
    EXPECT_NE(m_errors.str().find("SyntaxError"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out.jsbundle")));

    std::string seenURL;
    auto preparer = [&](const std::string& text, const std::string& sourceURL) {
        seenURL = sourceURL;
        return "prepared:" + text;
    };
    ASSERT_EQ(run(arguments, preparer), 0) << m_errors.str();
    // The source URL is the input path exactly as given on the command line.
    EXPECT_EQ(seenURL, path("in.js"));
    std::string bytes = read("out.jsbundle");
    auto data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(bundleKindFromHeader(bundleHeader(data, bytes.size())), BundleKind::BytecodeBundle);
    std::vector<BytecodeUnit> units = bytecodeBundleUnits(data, bytes.size());
    ASSERT_EQ(units.size(), 1u);
    // The unit's bytes are exactly what the preparer returned, with nothing added.
    EXPECT_EQ(bytes.substr(units[0].offset, units[0].length), "prepared:var a = 1;");
}

// The unit the runtime prepared runs in a fresh runtime; text that does not compile is refused
// with the runtime's message.
TEST_F(BundleCommandTest, BytecodeBundleFromTheRuntime)
{
    ScriptPreparer preparer = runtimeScriptPreparer();
    file("bad.js", "var = ;");
    EXPECT_EQ(run({ "bytecode", path("bad.js"), path("bad.jsbundle") }, preparer), 1);
    EXPECT_NE(m_errors.str().find("missing variable name"), std::string::npos) << m_errors.str();
    // The location is prefixed by the source URL, which ends in bad.js.
    EXPECT_NE(m_errors.str().find("bad.js:1:4"), std::string::npos) << m_errors.str();
    EXPECT_FALSE(fs::exists(path("bad.jsbundle")));

    // The sum of 1 through 4 is 10, and the script's last expression makes 10 * 10 = 100 its
    // result.
    file("in.js", "var sum = 0; for (var i = 1; i <= 4; i++) sum += i; sum * 10");
    ASSERT_EQ(run({ "bytecode", path("in.js"), path("out.jsbundle") }, preparer), 0) << m_errors.str();
    preparer = nullptr; // A thread may hold one runtime at a time.

    std::string bytes = read("out.jsbundle");
    std::vector<BytecodeUnit> units = bytecodeBundleUnits(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(units.size(), 1u);
    auto runtime = jsi::makeSpiderMonkeyRuntime();
    // The unit is cut out of the file by the offset and length read from the bundle's table.
    auto unit = std::make_shared<jsi::StringBuffer>(bytes.substr(units[0].offset, units[0].length));
    jsi::Value result = runtime->evaluateJavaScript(unit, "out.jsbundle");
    ASSERT_TRUE(result.isNumber());
    EXPECT_EQ(result.getNumber(), 100);
}

} // namespace
} // namespace zephra
