/*
 * Runs the Node test server as a child process for the lifetime of a LoopbackServer object. The
 * constructor makes a scratch folder, spawns the server with one pipe on its standard input and
 * another on its standard output, and reads a single JSON line of ports from that output; any
 * failure on the way leaves the ports at zero. The destructor closes the input pipe, waits for the
 * child to exit, and then removes the folder.
 */
#include "LoopbackServer.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zephra::testing_support {

LoopbackServer::LoopbackServer()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zephra-network-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so on success pattern holds the new folder's path.
    if (!mkdtemp(pattern.data()))
        return;
    m_folder = pattern;
    std::array<int, 2> input {}, output {};
    if (pipe(input.data()) != 0 || pipe(output.data()) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The child closes the pipe ends it does not use, so once the parent closes m_input the
    // child's standard input reaches end of file.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> words { ZEPHRA_NODE, ZEPHRA_NETWORK_TEST_SERVER, m_folder };
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // argv[0] must be a path, because posix_spawn does not search PATH; the child inherits this
    // process's environment.
    int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    // The write end is kept even when spawning fails, so the destructor closes it.
    m_input = input[1];
    if (spawned != 0) {
        m_pid = -1;
        close(output[0]);
        return;
    }
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline, so nothing after the ports line is
    // consumed; this blocks until the server writes that line or closes its output.
    while (read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(output[0]);
    nlohmann::json ports = nlohmann::json::parse(line, nullptr, false);
    if (ports.is_object()) {
        // A missing key gives 0, which isRunning treats as not started.
        m_httpPort = ports.value("http", uint16_t { 0 });
        m_httpsPort = ports.value("https", uint16_t { 0 });
    }
}

LoopbackServer::~LoopbackServer()
{
    if (m_input >= 0)
        close(m_input);
    if (m_pid > 0) {
        int status = 0;
        // This blocks until the child exits; it runs only after the input pipe has been closed
        // above.
        waitpid(m_pid, &status, 0);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

} // namespace zephra::testing_support
