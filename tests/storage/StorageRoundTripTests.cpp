// Runs a bundle in zephra-run twice over one store: the first run writes, the second reads back,
// and the files between the runs are the store's format.

#include "dynamic/dynamic.h"
#include "storage/StorageTestSupport.h"
#include "storage/StorageText.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zephra {
namespace {

using namespace testing_support;

struct RunOutcome {
    int exitStatus = -1;
    std::string standardError;

    // The script's "key=JSON" report lines, by key.
    std::map<std::string, dynamic> reports() const
    {
        std::map<std::string, dynamic> result;
        std::istringstream lines(standardError);
        const std::string marker = "com.zephra.log:javascript info: ";
        for (std::string line; std::getline(lines, line);) {
            size_t start = line.find(marker);
            size_t equals = start == std::string::npos ? start : line.find('=', start);
            if (equals == std::string::npos)
                continue;
            try {
                result[line.substr(start + marker.size(), equals - start - marker.size())] = parseJson(line.substr(equals + 1));
            } catch (const JsonParseError&) {
            }
        }
        return result;
    }
};

// zephra-run with the module name, its home and data folders in the scratch folder.
RunOutcome runApplication(const std::string& module, const ScratchFolder& scratch)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0)
            environment.emplace_back(text);
    }
    environment.push_back("HOME=" + (scratch / "home"));
    environment.push_back("XDG_DATA_HOME=" + (scratch / "data"));
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> words { ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "60000", "--module", module, ZEPHRA_STORAGE_APP };
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::array<int, 2> ends {};
    EXPECT_EQ(pipe(ends.data()), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    RunOutcome run;
    if (spawned != 0) {
        close(ends[0]);
        ADD_FAILURE() << "cannot start zephra-run";
        return run;
    }
    char buffer[4096];
    for (;;) {
        ssize_t count = read(ends[0], buffer, sizeof buffer);
        if (count > 0)
            run.standardError.append(buffer, size_t(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(StorageRoundTrip, ASecondRunReadsWhatTheFirstStored)
{
    ScratchFolder scratch;
    RunOutcome first = runApplication("StoreValues", scratch);
    ASSERT_EQ(first.exitStatus, 0) << first.standardError;
    auto stored = first.reports();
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

    RunOutcome second = runApplication("ReadValues", scratch);
    ASSERT_EQ(second.exitStatus, 0) << second.standardError;
    auto read = second.reports();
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
