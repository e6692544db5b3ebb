// A script bundle run by zephra-run uses fetch, XMLHttpRequest and AbortController against the
// loopback server and prints what it got.

#include "LoopbackServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zephra {
namespace {

using testing_support::LoopbackServer;

struct RunOutcome {
    int exitStatus = -1;
    std::string standardError;

    // The script's "key=JSON" report lines, by key.
    std::map<std::string, nlohmann::json> reports() const
    {
        std::map<std::string, nlohmann::json> result;
        std::istringstream lines(standardError);
        const std::string marker = "com.zephra.log:javascript info: ";
        for (std::string line; std::getline(lines, line);) {
            size_t start = line.find(marker);
            size_t equals = start == std::string::npos ? start : line.find('=', start);
            if (equals == std::string::npos)
                continue;
            nlohmann::json value = nlohmann::json::parse(line.substr(equals + 1), nullptr, false);
            if (!value.is_discarded())
                result[line.substr(start + marker.size(), equals - start - marker.size())] = value;
        }
        return result;
    }
};

RunOutcome runBundle(const LoopbackServer& server)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back("ZEPHRA_EXTRA_CA_FILE_FOR_TESTING=" + server.certificateAuthorityFile());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    nlohmann::json props = { { "http", server.httpURL("") }, { "https", server.httpsURL("") } };
    std::vector<std::string> words { ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "60000", "--module", "FetchLoopback",
        "--initial-props", props.dump(), ZEPHRA_FETCH_APP };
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

TEST(FetchBundle, ScriptFetchesFromTheLoopbackServer)
{
    LoopbackServer server;
    ASSERT_TRUE(server.isRunning());
    RunOutcome run = runBundle(server);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    auto reports = run.reports();
    ASSERT_EQ(reports.count("failed"), 0u) << reports["failed"].dump();
    EXPECT_EQ(reports["small"], nlohmann::json::parse(R"({"status":200,"ok":true,"text":"ok","type":"text/plain"})")) << run.standardError;
    EXPECT_EQ(reports["posted"], nlohmann::json::parse(R"({"method":"POST","header":"yes","multipart":true})"));
    EXPECT_EQ(reports["bytes"], nlohmann::json::parse("[120,120,120,120,120]"));
    EXPECT_EQ(reports["split"]["text"], "caf\xC3\xA9 ok");
    EXPECT_EQ(reports["split"]["progressText"], "caf\xC3\xA9 ok");
    EXPECT_EQ(reports["split"]["status"], 200);
    EXPECT_EQ(reports["split"]["states"], nlohmann::json::parse("[1,2,3,4]"));
    EXPECT_EQ(reports["aborted"], "AbortError");
    EXPECT_EQ(reports["refused"], "Network request failed");
    EXPECT_EQ(reports["cookies"], nlohmann::json::parse(R"({"cleared":true,"again":false})"));
}

} // namespace
} // namespace zephra
