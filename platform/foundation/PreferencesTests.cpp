/*
 * Tests the Preferences store against real files in a temporary folder for each test. It covers
 * round trips and notifications, the file-name rules driven by environment variables, recovery
 * from malformed or unreadable files, and whether the file survives a process killed mid-write.
 * The fixture removes the folder before and after each test and owns the NotificationCenter the
 * stores post on. The kill test forks a child that writes in a loop while the parent watches the
 * folder for a write in progress. The parent then reopens the file and checks that it holds one
 * whole store.
 */
#include "platform/foundation/Preferences.h"

#include "platform/foundation/Data.h"
#include "platform/foundation/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zephra {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique per process and per test.
        m_folder = fs::path(testing::TempDir()) / ("zephra-preferences-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string file() const { return (m_folder / "app" / "preferences.json").string(); }
    // Reads the whole file as a string. It is used only on files the test expects to exist.
    static std::string read(const std::string& path) { return Data::contentsOfFile(path)->toString(); }

    fs::path m_folder;
    NotificationCenter m_center;
};

// Each successful change posts once. Four set calls and one remove give five, and one setValues
// and one removeValues bring it to 7. The refused setValues of an array posts nothing.
TEST_F(PreferencesTest, RoundTripAndChangeNotifications)
{
    int changes = 0;
    const void* changedObject = nullptr;
    auto token = m_center.addObserver(std::string(kPreferencesDidChangeNotification), nullptr, [&](const Notification& notification) {
        ++changes;
        changedObject = notification.object;
    });
    dynamic nested = dynamic::object("list", dynamic::array(1, 2.5, "three", true, nullptr));
    {
        Preferences preferences(file(), m_center);
        EXPECT_TRUE(preferences.dictionary().empty());
        EXPECT_TRUE(preferences.value("missing").isNull());
        EXPECT_FALSE(fs::exists(file())); // Nothing is written before the first change.

        ASSERT_TRUE(preferences.set("ZPRI18nUtil_allowRTL", true).ok());
        ASSERT_TRUE(preferences.set("name", "caf\xC3\xA9").ok());
        ASSERT_TRUE(preferences.set("nested", nested).ok());
        ASSERT_TRUE(preferences.set("gone", 1).ok());
        ASSERT_TRUE(preferences.remove("gone").ok());
        dynamic entries = dynamic::object("a", 1);
        entries["name"] = nullptr; // Null removes.
        entries["b"] = "two";
        ASSERT_TRUE(preferences.setValues(entries).ok());
        // "never-there" is not in the store, and removing it is not an error.
        ASSERT_TRUE(preferences.removeValues({ "b", "never-there" }).ok());
        EXPECT_FALSE(preferences.setValues(dynamic::array()).ok());
        EXPECT_EQ(changes, 7);
        EXPECT_EQ(changedObject, &preferences);
        EXPECT_TRUE(preferences.contains("a"));
        EXPECT_FALSE(preferences.contains("name"));
    }

    // The reopened file no longer has "name", "gone" or "b", leaving the flag, nested and "a".
    Preferences reopened(file(), m_center);
    dynamic expected = dynamic::object("ZPRI18nUtil_allowRTL", true);
    expected["nested"] = nested;
    expected["a"] = 1;
    EXPECT_EQ(reopened.dictionary(), expected);
    EXPECT_EQ(reopened.value("nested")["list"][1].getDouble(), 2.5);
    // The file is expected to be readable and writable by its owner alone.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The ScopedEnvironmentVariable destructors restore both variables when the test ends.
TEST_F(PreferencesTest, FileForBundle)
{
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable home("HOME", std::nullopt);
    struct Case {
        const char* config;
        const char* home;
        std::string bundle;
        std::string file;
    };
    // The NUL case needs its explicit length of 5. ".." followed by NUL, "/" and "x" becomes
    // "..__x", and because the name is no longer exactly "..", it is not replaced by "_".
    const Case cases[] = {
        { "/xdg/config", "/home/u", "com.example.app", "/xdg/config/com.example.app/preferences.json" },
        { nullptr, "/home/u", "com.example.app", "/home/u/.config/com.example.app/preferences.json" },
        { "", "/home/u", "com.example.app", "/home/u/.config/com.example.app/preferences.json" },
        { "relative/config", "/home/u", "com.example.app", "/home/u/.config/com.example.app/preferences.json" },
        { "/xdg", "/home/u", "../escape/attempt", "/xdg/.._escape_attempt/preferences.json" },
        { "/xdg", "/home/u", "..", "/xdg/_/preferences.json" },
        { "/xdg", "/home/u", std::string("..\0/x", 5), "/xdg/..__x/preferences.json" },
        { "/xdg", "/home/u", "", "/xdg/default/preferences.json" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        config.set(c.config ? std::optional<std::string>(c.config) : std::nullopt);
        home.set(std::string(c.home));
        EXPECT_EQ(Preferences::fileForBundle(c.bundle), c.file);
    }
}

// In each case bad bytes are written and the store is opened. It must come up empty, with the file
// untouched and a .corrupt copy beside it. After one change the file holds only the new entry, and
// the copy stays as it was.
TEST_F(PreferencesTest, CorruptFileIsKeptAndReplacedOnlyByTheNextChange)
{
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        { "notJson", "this is not json" },
        { "truncated", "{\"a\": [1, 2" },
        { "array", "[1, 2, 3]" },
        { "empty", "" },
        { "binary", std::string("\0\xff\x01{", 4) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        fs::create_directories(fs::path(file()).parent_path());
        std::ofstream(file(), std::ios::binary) << c.contents;

        Preferences preferences(file(), m_center);
        EXPECT_TRUE(preferences.dictionary().empty());
        EXPECT_EQ(read(file()), c.contents); // Not overwritten by opening.
        EXPECT_EQ(read(file() + ".corrupt"), c.contents);

        ASSERT_TRUE(preferences.set("fresh", 1).ok());
        EXPECT_EQ(Preferences(file(), m_center).dictionary(), dynamic::object("fresh", 1));
        EXPECT_EQ(read(file() + ".corrupt"), c.contents);
    }
}

TEST_F(PreferencesTest, UnreadableOrUnwritableFile)
{
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directories(file());
    Preferences preferences(file(), m_center);
    EXPECT_TRUE(preferences.dictionary().empty());
    auto written = preferences.set("kept", "in memory");
    ASSERT_FALSE(written.ok());
    // With a folder in the file's place, the write fails with a POSIX error, yet the value is
    // still readable from memory.
    EXPECT_EQ(written.error().domain(), kPOSIXErrorDomain);
    EXPECT_EQ(preferences.value("kept"), dynamic("in memory"));
    EXPECT_TRUE(fs::is_directory(file()));
    // A read failure is not a parse failure, so no .corrupt copy is made.
    EXPECT_FALSE(fs::exists(file() + ".corrupt"));
}

// The two moments a write can be caught at from outside: a new file has appeared but is not
// complete (a single write() of the whole store may land at once, so it is often empty), or a
// second complete file exists beside the store (written, not yet renamed over it).
enum class KillPoint { NewFileStarted,
    NewFileWritten };

// Scans the folder for a write in progress. NewFileStarted is reached by any file smaller than one
// big value, which the store after its first write is not. NewFileWritten needs at least two files
// that large: the store and its finished replacement. Entries whose size cannot be read are
// skipped.
bool hasReached(KillPoint point, const fs::path& folder, uintmax_t completeSize)
{
    std::error_code error;
    int complete = 0;
    for (auto& entry : fs::directory_iterator(folder, error)) {
        auto size = entry.file_size(error);
        if (error)
            continue;
        if (size < completeSize && point == KillPoint::NewFileStarted)
            return true;
        if (size >= completeSize)
            ++complete;
    }
    return point == KillPoint::NewFileWritten && complete >= 2;
}

// A child process rewrites large values in a loop and is killed while a file is being written
// (before its bytes are all there, or before the rename); every time, the store left behind must
// be a whole one from one of the writes.
TEST_F(PreferencesTest, FileSurvivesKillMidWrite)
{
    // Every complete store holds a string of this size, so it is also the threshold hasReached
    // compares file sizes against.
    constexpr size_t kValueSize = 512 * 1024;
    constexpr int kRounds = 6;
    const fs::path folder = fs::path(file()).parent_path();
    int lastCounter = -1;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child is killed if the parent dies, so a failed assertion never leaves it
            // writing.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(pipeFds[0]);
            NotificationCenter center;
            Preferences preferences(file(), center);
            // Each child continues the counter already in the file, so counters grow from round to
            // round.
            int counter = preferences.contains("counter") ? static_cast<int>(preferences.value("counter").asInt()) : 0;
            for (int i = 0; i < 1000; ++i) {
                ++counter;
                dynamic entries = dynamic::object("counter", counter);
                // big and tail both depend on counter, so a file that mixed two writes would fail
                // the checks after the kill.
                entries["big"] = std::string(kValueSize, static_cast<char>('a' + counter % 26));
                entries["tail"] = counter;
                if (!preferences.setValues(entries).ok())
                    _exit(2);
                char byte = 1;
                // A byte is sent only after the first write. It tells the parent that a complete
                // store exists, so any later smaller file is a new write.
                if (i == 0 && ::write(pipeFds[1], &byte, 1) != 1)
                    _exit(3);
            }
            // _exit skips the exit handlers and destructors inherited from the parent's test
            // process.
            _exit(0);
        }
        close(pipeFds[1]);
        // After the child's first complete write, kill it as soon as a later write is seen under way.
        KillPoint point = round % 2 ? KillPoint::NewFileWritten : KillPoint::NewFileStarted;
        char byte;
        ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
        close(pipeFds[0]);
        int status = 0;
        bool exited = false;
        // Busy-polls the folder. If the child finishes all 1000 writes first, the round fails
        // instead of spinning forever.
        while (!hasReached(point, folder, kValueSize)) {
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
        }
        ASSERT_FALSE(exited) << "the child ended on its own with status " << status;
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        NotificationCenter center;
        Preferences preferences(file(), center);
        // A killed write must leave a file that loads as valid, not one treated as corrupt.
        EXPECT_FALSE(fs::exists(file() + ".corrupt"));
        ASSERT_TRUE(preferences.contains("counter"));
        int counter = static_cast<int>(preferences.value("counter").asInt());
        // The comparison is strict because the child's first write, confirmed through the pipe,
        // already moved the counter past the value the previous round saw.
        EXPECT_GT(counter, lastCounter);
        EXPECT_EQ(preferences.value("tail"), dynamic(counter));
        EXPECT_EQ(preferences.value("big"), dynamic(std::string(kValueSize, static_cast<char>('a' + counter % 26))));
        lastCounter = counter;

        // The killed write leaves its temporary file; clear it so the next round watches only its own.
        for (auto& entry : fs::directory_iterator(folder)) {
            if (entry.path() != fs::path(file()))
                fs::remove(entry.path());
        }
    }
}

} // namespace
} // namespace zephra
