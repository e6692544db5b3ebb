// The bridge's benchmarks, compared in one run:
//   1. start-up of a generated 1.2 MB plain bundle, and of the same bundle as a bytecode bundle,
//      from process start to the end of "runApplication" (zephra-run --until-idle), beside a
//      process that only makes the script runtime and evaluates the same text;
//   2. a no-op asynchronous method called 1,000,000 times in batches of 100;
//   3. a promise method's round trip, from the script's call to its `then`.
// Usage: bridge_bench [ROUNDS]  (start-up rounds, default 10)

#include "bench/bridge/GeneratedModules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared for posix_spawn, so that each child starts with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The outcome of one child process; a default-constructed one, returned when the pipe cannot be
// made, reads as a failure with an empty log and zero times.
struct ProcessRun {
    // True only when the child exited normally with status 0; a signal or a non-zero status leaves
    // it false.
    bool succeeded = false;
    std::string standardError;
    // From the start to the first line holding the marker (when one was asked for and seen), and
    // to the end of the process, in milliseconds.
    std::optional<double> markerMilliseconds;
    // Measured from just before posix_spawn until waitpid returns, so it includes the cost of
    // spawning and reaping the child.
    double totalMilliseconds = 0;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Spawns command[0] by its path (posix_spawn does no PATH search), collects the child's standard
// error through a pipe while its standard output is discarded, and times it. An empty marker means
// no marker time is taken.
ProcessRun runProcess(const std::vector<std::string>& command, const std::string& marker = {})
{
    std::array<int, 2> ends {};
    if (pipe(ends.data()) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error becomes the pipe's write end, and the child closes its copy of
    // the read end.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    // Only standard error comes back, so every figure parsed from a child (the marker,
    // callsPerSecond, p50us) must be printed there.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn needs non-const char pointers, so they point into this local copy, which
    // outlives the spawn.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ProcessRun run;
    // Taken before the spawn, so both times include process creation.
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end before reading; otherwise read would never see end of file,
    // because the parent itself would still hold a writer.
    close(ends[1]);
    // No child exists on this path, so there is nothing to wait for.
    if (spawned != 0) {
        close(ends[0]);
        run.standardError = "cannot start " + command.front();
        return run;
    }
    std::array<char, 65536> buffer {};
    for (;;) {
        // Blocks until output arrives, or returns 0 once every holder of the write end (the child
        // and anything it passed stderr to) has closed it.
        ssize_t count = read(ends[0], buffer.data(), buffer.size());
        if (count > 0) {
            run.standardError.append(buffer.data(), size_t(count));
            // The search covers all text read so far, so a marker split across two reads is still
            // found. The time is taken when the read that completed it returns, and once set it is
            // not searched for again.
            if (!marker.empty() && !run.markerMilliseconds && run.standardError.find(marker) != std::string::npos)
                run.markerMilliseconds = millisecondsSince(start);
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(ends[0]);
    int status = 0;
    // Retries the wait when a signal interrupts it, so the child is always reaped before its
    // status is read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.totalMilliseconds = millisecondsSince(start);
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Takes a copy so that sorting leaves the caller's samples alone. For an even count it gives the
// upper middle value: {1, 2, 3, 4} gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A file that cannot be opened yields empty text, which main treats as missing.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Finds the first "key=number" anywhere in the text. The key is placed into the pattern unescaped,
// so it must be a plain word. For example, "callsPerSecond=612345.5" with the key callsPerSecond
// gives 612345.5.
std::optional<double> numberAfter(const std::string& text, const std::string& key)
{
    std::smatch match;
    if (std::regex_search(text, match, std::regex(key + "=([0-9.eE+-]+)")))
        return std::strtod(match[1].str().c_str(), nullptr);
    return std::nullopt;
}

// Prints the reason and the child's log, and returns 1 so that main can return it as its exit
// status.
int fail(const std::string& what, const std::string& log)
{
    std::fprintf(stderr, "bridge_bench: %s\n%s\n", what.c_str(), log.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric or zero argument gives atoi 0, which is raised to 1, so "abc" runs one round.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    namespace fs = std::filesystem;
    // The folder is named by process id so that two runs at once do not share files.
    fs::path folder = fs::temp_directory_path() / ("zephra-bridge-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string plain = (folder / "startup.plain.js").string();
    const std::string bytecode = (folder / "startup.bytecode.jsbundle").string();
    // The application alone (the kit and a few lines), for the fixed cost of a process.
    const std::string smallPlain = ZEPHRA_BENCH_STARTUP_APP;
    // The small plain input is the application file itself; only its bytecode form is written into
    // the folder.
    const std::string smallBytecode = (folder / "small.bytecode.jsbundle").string();

    int moduleCount = 0;
    std::string application = readFile(ZEPHRA_BENCH_STARTUP_APP);
    if (application.empty())
        return fail("the start-up application is missing: " ZEPHRA_BENCH_STARTUP_APP, "");
    {
        std::ofstream out(plain, std::ios::binary);
        // The target is 1,200,000 bytes minus the application's size, and generation stops at the
        // first module that reaches it, so the file slightly exceeds 1.2 MB. Closing the block
        // closes the stream, so the file is complete before zephra-bundle reads it.
        out << application << zephra::bench::generatedModules(1'200'000 - application.size(), moduleCount);
    }
    // Both plain inputs are compiled to bytecode before any timing; either failure ends the
    // benchmark.
    for (auto [in, out] : { std::pair { &plain, &bytecode }, std::pair { &smallPlain, &smallBytecode } }) {
        ProcessRun bundling = runProcess({ ZEPHRA_BUNDLE, "bytecode", *in, *out });
        if (!bundling.succeeded)
            return fail("zephra-bundle bytecode failed", bundling.standardError);
    }
    std::printf("start-up bundle: %ju bytes of plain text (%d generated modules), bytecode bundle %ju bytes\n",
        uintmax_t(fs::file_size(plain)), moduleCount, uintmax_t(fs::file_size(bytecode)));

    // 1. Start-up, the three commands interleaved round by round.
    const std::string done = "startup-done";
    std::vector<double> bare, plainReady, plainTotal, bytecodeReady, bytecodeTotal;
    std::vector<double> smallBare, smallPlainReady, smallPlainTotal, smallBytecodeReady, smallBytecodeTotal;
    // Each round runs every command once, so drift in machine load spreads over all of them rather
    // than landing on one.
    for (int round = 0; round < rounds; ++round) {
        // The bare evaluator prints no marker, so only its whole-process time is kept.
        for (auto [text, times] : { std::pair { &plain, &bare }, std::pair { &smallPlain, &smallBare } }) {
            ProcessRun b = runProcess({ ZEPHRA_BENCH_BARE_EVALUATE, *text });
            if (!b.succeeded)
                return fail("the bare evaluation failed", b.standardError);
            times->push_back(b.totalMilliseconds);
        }
        for (auto [bundle, ready, total] : { std::tuple { &plain, &plainReady, &plainTotal }, std::tuple { &bytecode, &bytecodeReady, &bytecodeTotal },
                 std::tuple { &smallPlain, &smallPlainReady, &smallPlainTotal }, std::tuple { &smallBytecode, &smallBytecodeReady, &smallBytecodeTotal } }) {
            // A run counts only if it exits with status 0 and printed "startup-done" on standard
            // error; the marker time is the "ready" figure.
            ProcessRun r = runProcess({ ZEPHRA_RUN, "--headless", "--until-idle", "--module", "Startup", *bundle }, done);
            if (!r.succeeded || !r.markerMilliseconds)
                return fail("zephra-run failed on " + *bundle, r.standardError);
            ready->push_back(*r.markerMilliseconds);
            total->push_back(r.totalMilliseconds);
        }
    }
    // The ratios are taken between medians. For example, a plain median of 130 ms against a bare
    // median of 100 ms prints 1.30x.
    double bareMs = median(bare), plainMs = median(plainReady), bytecodeMs = median(bytecodeReady);
    std::printf("\n1. start-up, median of %d rounds (process start to the end of runApplication; whole process in brackets)\n", rounds);
    std::printf("   bare runtime evaluating the text   %8.1f ms\n", bareMs);
    std::printf("   zephra-run, plain bundle           %8.1f ms  (%.1f ms)  %.2fx bare  [goal <= 1.3x]\n", plainMs, median(plainTotal),
        plainMs / bareMs);
    std::printf("   zephra-run, bytecode bundle        %8.1f ms  (%.1f ms)  %.2fx faster than plain  [goal >= 4x]\n", bytecodeMs,
        median(bytecodeTotal), plainMs / bytecodeMs);
    // Subtracting the small application's medians from the 1.2 MB ones removes the fixed cost of a
    // process. For example, 150 ms minus 40 ms leaves 110 ms for the generated code.
    double smallBareMs = median(smallBare), smallPlainMs = median(smallPlainReady), smallBytecodeMs = median(smallBytecodeReady);
    std::printf("   the application alone (%ju bytes), for the fixed cost of each process:\n", uintmax_t(fs::file_size(smallPlain)));
    std::printf("   bare %.1f ms, plain %.1f ms, bytecode %.1f ms\n", smallBareMs, smallPlainMs, smallBytecodeMs);
    std::printf("   so the 1.2 MB of code itself costs: bare %.1f ms, plain %.1f ms, bytecode %.1f ms\n", bareMs - smallBareMs,
        plainMs - smallPlainMs, bytecodeMs - smallBytecodeMs);

#ifdef ZEPHRA_BENCH_TEST_HOST
    // 2. Throughput of a no-op method.
    std::vector<double> throughputs;
    // Three runs, so the median is the middle run.
    for (int round = 0; round < 3; ++round) {
        ProcessRun r = runProcess({ ZEPHRA_BENCH_TEST_HOST, "--headless", "--until-idle", "--module", "Throughput", "--initial-props",
            R"({"total": 1000000, "batch": 100})", ZEPHRA_BENCH_CALLS_APP });
        // The rate is parsed before the status is checked; both a zero exit and a parsed rate are
        // required.
        std::optional<double> rate = numberAfter(r.standardError, "callsPerSecond");
        if (!r.succeeded || !rate)
            return fail("the throughput run failed", r.standardError);
        throughputs.push_back(*rate);
    }
    std::printf("\n2. no-op async method, 1,000,000 calls in batches of 100, median of 3 runs\n");
    std::printf("   %.0f calls/s  [goal >= 500,000]\n", median(throughputs));

    // 3. Promise round trip.
    ProcessRun r = runProcess({ ZEPHRA_BENCH_TEST_HOST, "--headless", "--until-idle", "--module", "RoundTrip", "--initial-props",
        R"({"count": 5000})", ZEPHRA_BENCH_CALLS_APP });
    // Only p50 is required; a missing p90 or p99 prints as 0.
    std::optional<double> p50 = numberAfter(r.standardError, "p50us");
    if (!r.succeeded || !p50)
        return fail("the round-trip run failed", r.standardError);
    std::printf("\n3. promise method, call to then, 5000 in a row\n");
    std::printf("   p50 %.1f us, p90 %.1f us, p99 %.1f us  [goal p50 < 100 us]\n", *p50, numberAfter(r.standardError, "p90us").value_or(0),
        numberAfter(r.standardError, "p99us").value_or(0));
#else
    std::printf("\n2, 3: the call benchmarks need the test host, which is built with the tests\n");
#endif
    // Reached only when every run succeeded; the returns through fail leave the folder in place.
    fs::remove_all(folder);
    return 0;
}
