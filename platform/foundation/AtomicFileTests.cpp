/*
 * Tests writeFileAtomically in a fresh folder for each test. They check replacement, owner-only
 * permissions and the error for a missing folder. They also check that a write failing midway, in
 * a forked child with a file-size limit, leaves the old content and no temporary file.
 */
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/Data.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zephra {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and separate tests from sharing a
        // folder.
        m_folder = fs::path(testing::TempDir()) / ("zephra-atomic-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::vector<std::string> fileNames() const
    {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // Sorting makes the comparison independent of the order the directory lists its entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

TEST_F(AtomicFileTest, ReplacesContent)
{
    auto path = (m_folder / "store.json").string();
    ASSERT_TRUE(writeFileAtomically(path, "first").ok());
    ASSERT_TRUE(writeFileAtomically(path, "second, longer").ok());
    EXPECT_EQ(Data::contentsOfFile(path)->toString(), "second, longer");
    EXPECT_EQ(fileNames(), std::vector<std::string> { "store.json" });
    // Only the permission bits are compared; mkostemp creates the file readable and writable by
    // its owner, and the rename keeps that mode.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    auto missing = writeFileAtomically((m_folder / "no" / "folder").string(), "x");
    ASSERT_FALSE(missing.ok());
    // Without the folder, creating the temporary file fails, and its errno comes back as the error
    // code.
    EXPECT_EQ(missing.error().code(), ENOENT);
}

// A write that fails halfway (here: the file-size limit of the process) leaves the old file
// whole and no temporary file behind.
TEST_F(AtomicFileTest, FailedWriteKeepsOldContent)
{
    auto path = (m_folder / "store.json").string();
    ASSERT_TRUE(writeFileAtomically(path, "old content").ok());
    // The limit is set in a child process so the test process itself never runs under it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, 4096
        };
        // With a 4096-byte limit, the 64 KiB write must fail partway through.
        setrlimit(RLIMIT_FSIZE, &limit);
        auto result = writeFileAtomically(path, std::string(64 * 1024, 'n'));
        // Exit code 0 means the expected EFBIG, 1 a write that succeeded, and 2 any other error;
        // _exit leaves the child without running the parent's test machinery.
        _exit(result.ok() ? 1 : result.error().code() == EFBIG ? 0
                                                               : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: it failed with another error";
    EXPECT_EQ(Data::contentsOfFile(path)->toString(), "old content");
    EXPECT_EQ(fileNames(), std::vector<std::string> { "store.json" });
}

} // namespace
} // namespace zephra
