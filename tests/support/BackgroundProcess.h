#pragma once

// A program a test starts and keeps running while it drives it from outside (a display server, a
// windowed application): standard error goes to a file the test reads while the program runs.
// The program is killed when the object goes, unless it ended before.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephra::testing_support {

class BackgroundProcess {
public:
    // Starts words[0] with the arguments after it, in the environment given ("NAME=value"
    // entries), standard output to /dev/null and standard error to errorPath. extraFd, when given,
    // is left open in the child under the same number (for a program that reports through it).
    BackgroundProcess(std::vector<std::string> words, std::vector<std::string> environment, std::string errorPath,
        std::optional<int> extraFd = std::nullopt);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // The program's process id (for a test that signals it), -1 when it did not start.
    pid_t pid() const { return m_pid; }
    const std::string& startError() const { return m_startError; }
    // What the program has written to standard error so far.
    std::string standardError() const;
    // Waits until standard error contains text, the program ends, or the time is up; true when
    // the text appeared.
    bool waitForText(const std::string& text, std::chrono::milliseconds limit);
    // Waits for the program to end by itself; its exit code, -1 when it did not exit normally
    // (killed by a signal, or still running when the time was up: then it is killed).
    int waitForExit(std::chrono::milliseconds limit);

private:
    bool hasEnded();

    pid_t m_pid = -1;
    std::optional<int> m_status; // The wait status once reaped.
    std::string m_errorPath;
    std::string m_startError;
};

} // namespace zephra::testing_support
