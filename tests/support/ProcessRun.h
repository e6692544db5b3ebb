#pragma once

// Running a program from a test, as the end-to-end tests run zephra-run: standard output goes to
// /dev/null, standard error is captured whole, and the script's "key=JSON" report lines can be
// picked out of it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephra::testing_support {

struct ProcessOutcome {
    // The exit code, or -1 when the program did not start or did not exit normally.
    int exitStatus = -1;
    std::string standardError;
};

// Runs words[0] with the arguments after it, in the given environment ("NAME=value" entries) or,
// when none is given, this process's. A program that cannot be started gives exit status -1 and
// says why in standardError.
ProcessOutcome runProcess(std::vector<std::string> words, std::optional<std::vector<std::string>> environment = std::nullopt);

// This process's environment, as "NAME=value" entries, for a test that changes a few.
std::vector<std::string> currentEnvironment();

// The lines a script logged as "key=JSON", in order, as (key, JSON text); each caller parses the
// text with the JSON reader it uses.
std::vector<std::pair<std::string, std::string>> scriptReportLines(const std::string& log);

} // namespace zephra::testing_support
