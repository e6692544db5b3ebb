/*
 * Runs a program to completion, reading its standard error through a pipe until end of file and
 * then reaping it. Alongside this, it copies the environment into strings and picks key/value
 * report lines out of a log.
 */
#include "tests/support/ProcessRun.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zephra::testing_support {

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;
    // The environ array ends with a null pointer.
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

ProcessOutcome runProcess(std::vector<std::string> words, std::optional<std::vector<std::string>> environment)
{
    ProcessOutcome outcome;
    // No program leaves exitStatus at -1.
    if (words.empty()) {
        outcome.standardError = "no program to run";
        return outcome;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp is built only when an environment is given; otherwise the spawn passes environ.
    if (environment) {
        for (std::string& entry : *environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    std::array<int, 2> ends {};
    // With O_CLOEXEC, only the dup2 copy on standard error reaches the child.
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        outcome.standardError = std::string("cannot make a pipe: ") + std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close, or the read loop would never see end of file.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        outcome.standardError = "cannot start " + words[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    std::array<char, 4096> buffer {};
    for (;;) {
        // Reading to end of file before waitpid keeps a child that fills the pipe from blocking
        // forever. Interrupted reads retry, and other errors stop reading.
        ssize_t count = read(ends[0], buffer.data(), buffer.size());
        if (count > 0)
            outcome.standardError.append(buffer.data(), size_t(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::vector<std::pair<std::string, std::string>> scriptReportLines(const std::string& log)
{
    std::vector<std::pair<std::string, std::string>> reports;
    std::istringstream lines(log);
    const std::string marker = "com.zephra.log:javascript info: ";
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find(marker);
        size_t equals = start == std::string::npos ? start : line.find('=', start);
        if (equals == std::string::npos)
            continue;
        // The key runs from after the marker to the first '=', and the JSON is the rest. For
        // example, "javascript info: stored={"a":1}" gives ("stored", "{"a":1}"). Lines lacking
        // the marker or '=' are skipped.
        reports.emplace_back(line.substr(start + marker.size(), equals - start - marker.size()), line.substr(equals + 1));
    }
    return reports;
}

} // namespace zephra::testing_support
