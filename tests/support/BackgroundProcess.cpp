/*
 * Spawns a program with standard error sent to a file, then lets a test watch it. hasEnded reaps
 * the child without blocking and caches its wait status. The waits poll that state and the file
 * every 20 ms, and the destructor kills and reaps a child that is still running.
 */
#include "tests/support/BackgroundProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zephra::testing_support {

namespace {

// How often a wait looks again at the program and its output.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

} // namespace

BackgroundProcess::BackgroundProcess(std::vector<std::string> words, std::vector<std::string> environment, std::string errorPath,
    std::optional<int> extraFd)
    : m_errorPath(std::move(errorPath))
{
    // argv and envp point into words and environment, by-value parameters that stay alive through
    // posix_spawn.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (extraFd) {
        // Clears close-on-exec for the child's copy.
        posix_spawn_file_actions_adddup2(&actions, *extraFd, *extraFd);
    }
    int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno. A pid of -1 makes
    // started() false and makes hasEnded and the destructor treat the program as finished.
    if (spawned != 0) {
        m_pid = -1;
        m_startError = "cannot start " + words[0] + ": " + std::strerror(spawned);
    }
}

BackgroundProcess::~BackgroundProcess()
{
    // hasEnded comes first, so a child that has already been reaped, whose pid may have been
    // reused, is never signalled.
    if (m_pid > 0 && !hasEnded()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool BackgroundProcess::hasEnded()
{
    // The cached status stops a reaped pid from being waited on again, which would fail and lose
    // the status.
    if (m_status)
        return true;
    if (m_pid <= 0)
        return true;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, leaving m_status empty.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_status = status;
    return m_status.has_value();
}

std::string BackgroundProcess::standardError() const
{
    std::ifstream in(m_errorPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool BackgroundProcess::waitForText(const std::string& text, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checking for the end before reading the file means output written just before exit is
        // still searched once more.
        bool ended = hasEnded();
        if (standardError().find(text) != std::string::npos)
            return true;
        if (ended || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

int BackgroundProcess::waitForExit(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!hasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    // A child still running at the deadline is killed and reaped, and its status is stored so
    // later calls and the destructor do nothing.
    if (!hasEnded()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_status = status;
        return -1;
    }
    return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
}

} // namespace zephra::testing_support
