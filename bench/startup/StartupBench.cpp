// The start-up figures, each beside its baseline, measured in one run with the commands
// interleaved round by round:
//   1. an application that does nothing, from process start to the end of "runApplication",
//      beside the bare engine evaluating an empty script without the cache of its built-in code;
//   2. the own cost of a generated 1.2 MB bundle (its run minus the empty application's run), as
//      text and as a bytecode bundle, and the bytecode file's size beside the text's. A bytecode
//      bundle's start keeps the functions it compiled for the next start, in the cache folder: the
//      figure is given for a later start and for a first start, whose cache folder has none;
//   3. the peak resident memory of the empty application;
//   4. 1 MB of small objects from dynamic to a script value, beside JSON text and JSON.parse.
// With --baseline DIR (the bin/ folder of an earlier build) the same commands of that build run
// beside these, so "before" and "after" come from the same run of the machine.
//
// Usage: startup_bench [ROUNDS] [--baseline DIR]   (ROUNDS defaults to 10)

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
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ProcessRun {
    bool succeeded = false;
    std::string standardError;
    std::optional<double> markerMilliseconds; // To the first line holding the marker.
    double totalMilliseconds = 0;
    double peakResidentMegabytes = 0;
    double cpuMilliseconds = 0; // User and system time of the whole process.
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

ProcessRun runProcess(const std::vector<std::string>& command, const std::string& marker = {})
{
    ProcessRun run;
    std::array<int, 2> ends {};
    if (pipe(ends.data()) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        run.standardError = "cannot start " + command.front();
        return run;
    }
    std::array<char, 65536> buffer {};
    for (;;) {
        ssize_t count = read(ends[0], buffer.data(), buffer.size());
        if (count > 0) {
            run.standardError.append(buffer.data(), size_t(count));
            if (!marker.empty() && !run.markerMilliseconds && run.standardError.find(marker) != std::string::npos)
                run.markerMilliseconds = millisecondsSince(start);
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(ends[0]);
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    run.totalMilliseconds = millisecondsSince(start);
    run.peakResidentMegabytes = double(usage.ru_maxrss) / 1024.0; // Linux reports kilobytes.
    run.cpuMilliseconds = (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

[[noreturn]] void fail(const std::string& what, const std::string& log)
{
    std::fprintf(stderr, "startup_bench: %s\n%s\n", what.c_str(), log.c_str());
    std::exit(1);
}

// One build's commands: zephra-run, zephra-bundle and the runtime-interface benchmark.
struct Build {
    std::string name;
    std::string run;
    std::string bundle;
    std::string jsiBench;
    std::string smallBytecode, bigBytecode; // Made by this build's zephra-bundle.
};

// The samples of one command, by what they measure.
struct Samples {
    std::vector<double> ready, total, peak, cpu;
    void add(const ProcessRun& run)
    {
        cpu.push_back(run.cpuMilliseconds);
        ready.push_back(run.markerMilliseconds.value_or(run.totalMilliseconds));
        total.push_back(run.totalMilliseconds);
        peak.push_back(run.peakResidentMegabytes);
    }
};

// The real time in milliseconds of each benchmark the JSON report of a Google Benchmark run holds.
std::map<std::string, double> benchmarkTimes(const std::string& report)
{
    std::map<std::string, double> times;
    std::regex entry(R"re("name": "([^"]+)",[\s\S]*?"real_time": ([0-9.eE+-]+),)re");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), entry); it != std::sregex_iterator(); ++it)
        times.emplace((*it)[1].str(), std::strtod((*it)[2].str().c_str(), nullptr));
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    std::optional<std::string> baselineFolder;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--baseline" && i + 1 < argc)
            baselineFolder = argv[++i];
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }

    fs::path folder = fs::temp_directory_path() / ("zephra-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "cache");
    // Every child keeps the cache of the engine's built-in code here, made by the first run.
    const std::string cacheHome = (folder / "cache").string();
    // First starts of bytecode bundles: the same built-in code cache, and no start-up code kept.
    const fs::path firstStartCacheHome = folder / "first-start-cache";
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);

    const std::string empty = (folder / "empty.js").string();
    const std::string smallPlain = ZEPHRA_BENCH_STARTUP_APP;
    const std::string bigPlain = (folder / "big.js").string();
    std::ofstream(empty).flush();
    std::string application = readFile(smallPlain);
    if (application.empty())
        fail("the start-up application is missing: " + smallPlain, "");
    int moduleCount = 0;
    std::ofstream(bigPlain, std::ios::binary) << application << zephra::bench::generatedModules(1'200'000 - application.size(), moduleCount);

    std::vector<Build> builds = { { "now", ZEPHRA_RUN, ZEPHRA_BUNDLE, ZEPHRA_JSI_BENCH, {}, {} } };
    if (baselineFolder) {
        fs::path bin = *baselineFolder;
        builds.push_back({ "before", (bin / "zephra-run").string(), (bin / "zephra-bundle").string(), (bin / "jsi_bench").string(), {}, {} });
    }
    for (Build& build : builds) {
        build.smallBytecode = (folder / (build.name + ".small.jsbundle")).string();
        build.bigBytecode = (folder / (build.name + ".big.jsbundle")).string();
        for (auto [in, out] : { std::pair { &smallPlain, &build.smallBytecode }, std::pair { &bigPlain, &build.bigBytecode } }) {
            ProcessRun bundling = runProcess({ build.bundle, "bytecode", *in, *out });
            if (!bundling.succeeded)
                fail(build.name + ": zephra-bundle bytecode failed", bundling.standardError);
        }
        // A first run writes the cache, so that every measured run finds it.
        runProcess({ build.run, "--headless", "--until-idle", "--module", "Startup", smallPlain });
    }
    fs::create_directories(firstStartCacheHome / "zephra");
    fs::copy_file(folder / "cache" / "zephra" / "selfhosted-code.cache", firstStartCacheHome / "zephra" / "selfhosted-code.cache");

    const std::string done = "startup-done";
    Samples bareNoCache, bareCached;
    std::map<std::string, std::map<std::string, Samples>> runs; // build -> bundle kind -> samples
    const std::vector<std::string> kinds = { "small text", "big text", "small bytecode", "big bytecode", "small bytecode first", "big bytecode first" };
    for (int round = 0; round < rounds; ++round) {
        for (auto [samples, flag] : { std::pair { &bareNoCache, "--no-self-hosted-cache" }, std::pair { &bareCached, "" } }) {
            std::vector<std::string> command = { ZEPHRA_BENCH_BARE_EVALUATE };
            if (*flag)
                command.push_back(flag);
            command.push_back(empty);
            ProcessRun run = runProcess(command);
            if (!run.succeeded)
                fail("the bare evaluation failed", run.standardError);
            samples->add(run);
        }
        for (const Build& build : builds) {
            const std::string* bundles[] = { &smallPlain, &bigPlain, &build.smallBytecode, &build.bigBytecode, &build.smallBytecode, &build.bigBytecode };
            for (size_t k = 0; k < kinds.size(); ++k) {
                bool firstStart = kinds[k].ends_with(" first");
                if (firstStart)
                    fs::remove_all(firstStartCacheHome / "zephra" / "startup-code");
                setenv("XDG_CACHE_HOME", firstStart ? firstStartCacheHome.c_str() : cacheHome.c_str(), 1);
                ProcessRun run = runProcess({ build.run, "--headless", "--until-idle", "--module", "Startup", *bundles[k] }, done);
                if (!run.succeeded || !run.markerMilliseconds)
                    fail(build.name + ": zephra-run failed on " + *bundles[k], run.standardError);
                runs[build.name][kinds[k]].add(run);
            }
        }
    }

    std::printf("Start-up figures, median of %d rounds; the 1.2 MB bundle holds %d generated modules.\n", rounds, moduleCount);
    std::printf("Columns: %s\n\n", baselineFolder ? "now | before (the build in --baseline)" : "now");
    auto both = [&](const std::function<double(const std::string&)>& figure, const char* format) {
        std::string text;
        for (const Build& build : builds) {
            char cell[64];
            std::snprintf(cell, sizeof cell, format, figure(build.name));
            text += (text.empty() ? "" : " | ") + std::string(cell);
        }
        return text;
    };

    double bare = median(bareNoCache.total);
    std::printf("1. An application that does nothing, process start to the end of runApplication\n");
    std::printf("   bare engine, empty script, no cache  %8.1f ms   (with the cache %.1f ms)\n", bare, median(bareCached.total));
    std::printf("   empty application                    %s ms\n",
        both([&](const std::string& b) { return median(runs[b]["small text"].ready); }, "%8.1f").c_str());
    std::printf("   ratio to the bare engine             %s   [goal <= 1.00]\n",
        both([&](const std::string& b) { return median(runs[b]["small text"].ready) / bare; }, "%8.2f").c_str());
    // On a shared machine the wall clock carries other work; CPU time of the whole process does not.
    std::printf("   CPU of the whole process: bare engine no cache %.1f ms; empty application %s ms\n", median(bareNoCache.cpu),
        both([&](const std::string& b) { return median(runs[b]["small text"].cpu); }, "%.1f").c_str());

    auto ownCost = [&](const std::string& b, const char* big, const char* small) {
        return median(runs[b][big].ready) - median(runs[b][small].ready);
    };
    std::printf("\n2. The 1.2 MB bundle's own cost (its run minus the empty application's, each in its form)\n");
    std::printf("   as text                              %s ms\n", both([&](const std::string& b) { return ownCost(b, "big text", "small text"); }, "%8.1f").c_str());
    std::printf("   as bytecode                          %s ms\n", both([&](const std::string& b) { return ownCost(b, "big bytecode", "small bytecode"); }, "%8.1f").c_str());
    std::printf("   text / bytecode                      %s   [goal >= 4]\n",
        both([&](const std::string& b) { return ownCost(b, "big text", "small text") / ownCost(b, "big bytecode", "small bytecode"); }, "%8.2f").c_str());
    std::printf("   as bytecode, first start             %s ms\n",
        both([&](const std::string& b) { return ownCost(b, "big bytecode first", "small bytecode first"); }, "%8.1f").c_str());
    std::printf("   text / bytecode, first start         %s\n",
        both([&](const std::string& b) { return ownCost(b, "big text", "small text") / ownCost(b, "big bytecode first", "small bytecode first"); }, "%8.2f").c_str());
    auto ownCpu = [&](const std::string& b, const char* big, const char* small) {
        return median(runs[b][big].cpu) - median(runs[b][small].cpu);
    };
    std::printf("   the same in CPU of the whole process: text %s ms, bytecode %s ms, text / bytecode %s\n",
        both([&](const std::string& b) { return ownCpu(b, "big text", "small text"); }, "%.1f").c_str(),
        both([&](const std::string& b) { return ownCpu(b, "big bytecode", "small bytecode"); }, "%.1f").c_str(),
        both([&](const std::string& b) { return ownCpu(b, "big text", "small text") / ownCpu(b, "big bytecode", "small bytecode"); }, "%.2f").c_str());
    std::printf("   first start in CPU: bytecode %s ms, text / bytecode %s\n",
        both([&](const std::string& b) { return ownCpu(b, "big bytecode first", "small bytecode first"); }, "%.1f").c_str(),
        both([&](const std::string& b) { return ownCpu(b, "big text", "small text") / ownCpu(b, "big bytecode first", "small bytecode first"); }, "%.2f").c_str());
    std::printf("   bytecode file / text file            %s   [goal <= 2.5] (text %ju bytes)\n",
        both([&](const std::string& b) {
            const Build& build = *std::find_if(builds.begin(), builds.end(), [&](const Build& x) { return x.name == b; });
            return double(fs::file_size(build.bigBytecode)) / double(fs::file_size(bigPlain));
        },
            "%8.2f")
            .c_str(),
        uintmax_t(fs::file_size(bigPlain)));

    std::printf("\n3. Peak resident memory of the empty application\n");
    std::printf("   empty application                    %s MB   [goal < 20]\n",
        both([&](const std::string& b) { return median(runs[b]["small text"].peak); }, "%8.1f").c_str());
    std::printf("   bare engine, empty script            %8.1f MB\n", median(bareCached.peak));

    std::printf("\n4. 1 MB of small objects from dynamic to a script value (Google Benchmark, real time)\n");
    std::map<std::string, std::map<std::string, double>> conversions;
    for (const Build& build : builds) {
        if (!fs::exists(build.jsiBench))
            continue;
        ProcessRun run = runProcess({ "/bin/sh", "-c", "exec \"$0\" --benchmark_filter='^Convert_DynamicToScript' --benchmark_format=json "
                                                       "--benchmark_repetitions=5 --benchmark_report_aggregates_only=true 1>&2",
            build.jsiBench });
        if (!run.succeeded)
            fail(build.name + ": jsi_bench failed", run.standardError);
        conversions[build.name] = benchmarkTimes(run.standardError);
    }
    auto conversion = [&](const std::string& b, const char* name) { return conversions[b][std::string(name) + "_median"]; };
    std::printf("   dynamic to script                    %s ms\n", both([&](const std::string& b) { return conversion(b, "Convert_DynamicToScript"); }, "%8.2f").c_str());
    std::printf("   JSON text + JSON.parse               %s ms\n",
        both([&](const std::string& b) { return conversion(b, "Convert_DynamicToScriptThroughJson"); }, "%8.2f").c_str());
    std::printf("   ratio                                %s   [goal <= 1.10]\n",
        both([&](const std::string& b) { return conversion(b, "Convert_DynamicToScript") / conversion(b, "Convert_DynamicToScriptThroughJson"); }, "%8.2f").c_str());

    fs::remove_all(folder);
    return 0;
}
