// The compiled start-up code of prepared scripts: kept after a start, used by the next one with the
// same results and source positions, and ignored and rewritten whenever it cannot be trusted.

#include "ZephraCommon/jsi/spidermonkey/RuntimeTestSupport.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"
#include "ZephraCommon/jsi/spidermonkey/StartupCodeCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

namespace zephra::jsi {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// startUp runs at start and calls some functions; late is first called long after, and throws.
const char* const kApplication = "function makeModule(base) {\n"
                                 "  function used(x) { return base + x; }\n"
                                 "  function late(x) {\n"
                                 "    if (x > 1) throw new RangeError('late ' + x);\n"
                                 "    return used(x) * 2;\n"
                                 "  }\n"
                                 "  return { used, late };\n"
                                 "}\n"
                                 "var module = makeModule(40);\n"
                                 "function startUp() { return module.used(2); }\n";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// bytes with the byte at offset set to value, or flipped by flip. Not inlined: inlined into the
// damage table, it draws GCC's string-overflow warning over cases it cannot tell apart.
[[gnu::noinline]] std::string changed(std::string bytes, size_t offset, char value, char flip = 0)
{
    char& byte = bytes.at(offset);
    byte = flip ? char(byte ^ flip) : value;
    return bytes;
}

ino_t inodeOf(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class StartupCodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove_all(m_folder);
        RuntimeHolder maker(RuntimeKind::Plain);
        auto prepared = maker.runtime().prepareJavaScript(std::make_shared<StringBuffer>(kApplication), "app.js");
        auto bytes = dynamic_cast<const SpiderMonkeyPreparedScript&>(*prepared).bytes();
        m_prepared.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        std::string error;
        auto header = SpiderMonkeyPreparedScript::readHeader(bytes->data(), bytes->size(), error);
        ASSERT_TRUE(header) << error;
        m_path = startupCodePath(m_folder, header->stencilDigest);
    }

    // One start of the application from its prepared bytes, kept afterwards as the bridge does
    // (unless the runtime ends first); then a late call. Returns what the runtime traced.
    enum class Keep { Yes,
        No };
    std::vector<std::string> start(Keep keep = Keep::Yes)
    {
        std::vector<std::string> traced;
        SpiderMonkeyRuntimeConfig config;
        config.startupCodeFolder = m_folder;
        config.traceLog = [&](const std::string& line) { traced.push_back(line); };
        RuntimeHolder holder(RuntimeKind::Plain, config);
        holder.runtime().evaluateJavaScript(std::make_shared<StringBuffer>(m_prepared), "app.js");
        EXPECT_EQ(holder.eval("startUp()").getNumber(), 42);
        if (keep == Keep::Yes)
            keepStartupCodeOfThisThread();
        holder.runtime().instrumentation().collectGarbage("before the late call");
        EXPECT_EQ(holder.eval("module.late(1)").getNumber(), 82);
        try {
            holder.eval("module.late(5)", "caller.js");
            ADD_FAILURE() << "no error";
        } catch (const JSError& error) {
            EXPECT_EQ(error.getMessage(), "late 5");
            EXPECT_THAT(error.getStack(), StartsWith("late@app.js:4:22\n"));
        }
        EXPECT_EQ(holder.eval("module.used.toString()").getString(holder.runtime()).utf8(holder.runtime()),
            "function used(x) { return base + x; }");
        return traced;
    }

    // The file as it should be after a start: whole, for this script, of this engine build.
    void expectWholeFile()
    {
        std::string file = readFile(m_path);
        std::string error;
        std::string prepared = m_prepared;
        auto header = SpiderMonkeyPreparedScript::readHeader(reinterpret_cast<const uint8_t*>(prepared.data()), prepared.size(), error);
        auto kept = parseStartupCode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), header->stencilDigest, error);
        ASSERT_TRUE(kept) << error;
        EXPECT_EQ(kept->header.buildId, header->buildId);
    }

    // One folder per test: the suite's tests may run at the same time in separate processes.
    const std::string m_folder = testing::TempDir() + "/startup-code-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string m_prepared;
    std::string m_path;
};

TEST_F(StartupCodeTest, IsKeptAfterTheFirstStartAndUsedByTheNext)
{
    // A runtime that ends before its start is over (a reload) keeps nothing.
    const std::string missing = "No compiled start-up code for app.js at " + m_path + " yet; it is written after this start";
    EXPECT_THAT(start(Keep::No), ElementsAre(missing));
    EXPECT_FALSE(std::filesystem::exists(m_path));

    EXPECT_THAT(start(), ElementsAre("No compiled start-up code for app.js at " + m_path + " yet; it is written after this start"));
    expectWholeFile();
    ino_t written = inodeOf(m_path);

    // The next start finds it, says nothing, and leaves it as it is.
    EXPECT_THAT(start(), IsEmpty());
    EXPECT_EQ(inodeOf(m_path), written);
}

TEST_F(StartupCodeTest, AFileThatCannotBeTrustedIsIgnoredAndRewritten)
{
    start();
    const std::string good = readFile(m_path);
    ASSERT_GT(good.size(), 64u);
    // The kept prepared script starts 16 bytes in: its version at 24, its build id at 40.
    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
        const char* reason;
    };
    const Damage damages[] = {
        { "cutShort", [](std::string b) { return b.substr(0, b.size() / 2); }, "its bytes are damaged" },
        { "stencilByte", [](std::string b) { b[b.size() - 3] ^= 0x10; return b; }, "its bytes are damaged" },
        { "otherScript", [](std::string b) { return changed(std::move(b), 8, 0, 1); }, "it was made for another script" },
        { "otherEngineBuild", [](std::string b) { return changed(std::move(b), 40, 'X'); }, "it is stale (made by engine build 'Xephra-stencil/" },
        { "olderFormat", [](std::string b) { return changed(std::move(b), 24, 1); }, "format version 1 is not supported" },
        { "notOurs", [](std::string) { return std::string("leftover text"); }, "it is not a file of compiled start-up code" },
        { "empty", [](std::string) { return std::string(); }, "it is not a file of compiled start-up code" },
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << d.apply(good);
        std::vector<std::string> traced = start();
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_THAT(traced[0], StartsWith("Ignoring the compiled start-up code for app.js at " + m_path + ": "));
        EXPECT_THAT(traced[0], HasSubstr(d.reason));
        expectWholeFile();
    }
}

// A folder that cannot be written costs the next start its speed, never this one its success.
TEST_F(StartupCodeTest, AFolderThatCannotBeWrittenIsReportedAndTheScriptRuns)
{
    std::filesystem::create_directories(std::filesystem::path(m_folder).parent_path());
    std::ofstream(m_folder) << "a file where the folder should be";
    std::vector<std::string> traced = start();
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_THAT(traced[1], StartsWith("Could not keep the compiled start-up code of app.js: cannot create "));
    std::filesystem::remove(m_folder);
}

// The folder keeps the most recently written files of start-up code, and nothing else is touched.
TEST(StartupCodeFolder, KeepsTheMostRecentFilesOnly)
{
    namespace fs = std::filesystem;
    const std::string folder = testing::TempDir() + "/startup-code-prune";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 5; ++i) {
        std::string path = startupCodePath(folder, uint64_t(i));
        std::ofstream(path) << i;
        fs::last_write_time(path, now - std::chrono::hours(10 - i));
    }
    std::ofstream(folder + "/notes.txt") << "not start-up code";
    fs::last_write_time(folder + "/notes.txt", now - std::chrono::hours(100));

    pruneStartupCode(folder, 3);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_THAT(left, ElementsAre("0000000000000002.startup", "0000000000000003.startup", "0000000000000004.startup", "notes.txt"));
    fs::remove_all(folder);
}

} // namespace
} // namespace zephra::jsi
