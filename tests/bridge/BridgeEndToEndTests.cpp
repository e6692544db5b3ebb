// Runs script applications in the test host (zephra-run with the probe module) and checks, from
// the outside, what they logged and how the process ended.

#include "ZephraCommon/dynamic/dynamic.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zephra {
namespace {

const std::string kApps = ZEPHRA_BRIDGE_APPS;
const std::string kAppSources = ZEPHRA_BRIDGE_APP_SOURCES;

struct Outcome {
    // The exit status, or -1 when a signal ended the process.
    int exitStatus = -1;
    int signal = 0;
    std::string standardError;

    // The script's "key=JSON" report lines, by key (the last one wins).
    std::map<std::string, dynamic> reports() const
    {
        std::map<std::string, dynamic> result;
        std::istringstream lines(standardError);
        const std::string marker = "com.zephra.log:javascript info: ";
        for (std::string line; std::getline(lines, line);) {
            size_t start = line.find(marker);
            if (start == std::string::npos)
                continue;
            std::string message = line.substr(start + marker.size());
            size_t equals = message.find('=');
            if (equals == std::string::npos)
                continue;
            try {
                result[message.substr(0, equals)] = parseJson(message.substr(equals + 1));
            } catch (const JsonParseError&) {
            }
        }
        return result;
    }
    bool logged(std::string_view text) const { return standardError.find(text) != std::string::npos; }
    // Ended by SIGABRT, the way a fatal report ends the process (in a sanitizer build that may
    // arrive as the sanitizer's report of the signal and its exit status).
    bool aborted() const
    {
        if (exitStatus == -1)
            return signal == SIGABRT;
        return exitStatus != 0 && logged("Sanitizer:DEADLYSIGNAL");
    }
};

// Runs the program with the arguments, its standard error captured, without core files.
Outcome run(const std::string& program, const std::vector<std::string>& arguments)
{
    std::array<int, 2> pipeEnds {};
    if (pipe(pipeEnds.data()) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The child inherits the limit: an abort leaves no core file behind.
    rlimit noCore { 0, 0 };
    rlimit previous {};
    getrlimit(RLIMIT_CORE, &previous);
    setrlimit(RLIMIT_CORE, &noCore);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    setrlimit(RLIMIT_CORE, &previous);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program);
    }

    Outcome outcome;
    std::array<char, 4096> buffer {};
    for (;;) {
        ssize_t count = read(pipeEnds[0], buffer.data(), buffer.size());
        if (count > 0)
            outcome.standardError.append(buffer.data(), size_t(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    // In sanitizer builds every run must be clean; the hosts end with _exit(), so reports are all
    // a run leaves behind (the deadly-signal report of a fatal end aside).
    for (const char* report : { "WARNING: ThreadSanitizer", "ERROR: AddressSanitizer: heap", "ERROR: AddressSanitizer: stack",
             "ERROR: AddressSanitizer: global", "ERROR: AddressSanitizer: use", "runtime error:" })
        EXPECT_EQ(outcome.standardError.find(report), std::string::npos) << program << ": " << outcome.standardError;
    return outcome;
}

Outcome runApp(const std::string& bundle, const std::string& module, std::vector<std::string> extra = {})
{
    std::vector<std::string> arguments { "--headless", "--until-idle", "--run-for", "60000", "--module", module };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(bundle);
    return run(ZEPHRA_TEST_HOST, arguments);
}

dynamic json(const char* text) { return parseJson(text); }

// Expects the report under key to equal the JSON text.
void expectReport(const std::map<std::string, dynamic>& reports, const std::string& key, const char* expected)
{
    SCOPED_TRACE(key);
    auto found = reports.find(key);
    ASSERT_NE(found, reports.end()) << "no report " << key;
    EXPECT_EQ(found->second, json(expected)) << toPrettyJson(found->second);
}

// One process runs the whole protocol application; each test reads its part of the log.
class ProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_outcome = new Outcome(runApp(kApps + "/protocol.js", "Protocol")); }
    static void TearDownTestSuite()
    {
        delete s_outcome;
        s_outcome = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_outcome->exitStatus, 0) << s_outcome->standardError;
        m_reports = s_outcome->reports();
    }

    static Outcome* s_outcome;
    std::map<std::string, dynamic> m_reports;
};

Outcome* ProtocolTest::s_outcome = nullptr;

TEST_F(ProtocolTest, GlobalsAreInstalledWithTheirLengths)
{
    expectReport(m_reports, "globals", R"j({
        "nativeModuleProxy": "object", "nativeFlushQueueImmediate": "function/1", "nativeCallSyncHook": "function/1",
        "globalEvalWithSourceUrl": "function/1", "nativeLoggingHook": "function/2", "nativePerformanceNow": "function/0",
        "nativeRequire": "undefined", "__jsiExecutorDescription": "string", "nowIsNumber": true})j");
}

TEST_F(ProtocolTest, ModuleProxyAnswersCachesAndRefusesAssignment)
{
    expectReport(m_reports, "proxy", R"j({
        "name": "NativeModules", "unknown": "undefined", "unknownAgain": "undefined", "redBox": "undefined",
        "cached": true, "refused": "Unable to put on NativeModules: Operation unsupported", "stillCached": true})j");
}

TEST_F(ProtocolTest, ModuleConfigsNameConstantsMethodsAndKinds)
{
    expectReport(m_reports, "probeConfig", R"j(["BridgeProbe", {"answer": 42, "greeting": "hello"},
        ["noop", "echo", "choose", "record", "resolveWith", "rejectWith", "syncEcho", "syncAdd"], [4, 5], [6, 7]])j");
    // No constants (null), no promise or sync methods: the empty trailing parts are left off.
    expectReport(m_reports, "exceptionsConfig", R"j(["ExceptionsManager", null, ["reportSoftException", "reportFatalException",
        "updateExceptionMessage", "reportUnhandledException", "dismissRedbox", "reportException"]])j");
    expectReport(m_reports, "probeConstants", R"j({"answer": 42, "greeting": "hello", "fromGetter": {"answer": 42, "greeting": "hello"}})j");
    expectReport(m_reports, "methodKinds", R"j({
        "probe": ["choose", "echo", "getConstants", "noop", "record", "rejectWith", "resolveWith", "syncAdd", "syncEcho"],
        "exceptions": ["dismissRedbox", "getConstants", "reportException", "reportFatalException", "reportSoftException",
                       "reportUnhandledException", "updateExceptionMessage"]})j");
}

TEST_F(ProtocolTest, HostFunctionsCheckTheirArguments)
{
    expectReport(m_reports, "hostFunctionChecks", R"j([
        {"error": "nativeFlushQueueImmediate arg count must be 1"},
        {"error": "nativeLoggingHook takes 2 arguments"},
        {"error": "globalEvalWithSourceUrl arg count must be 1 or 2"},
        {"result": 42},
        {"result": "named.js"}])j");
}

TEST_F(ProtocolTest, MalformedQueuesAreRefusedWithTheirTexts)
{
    expectReport(m_reports, "malformedQueues", R"j([
        {"result": null},
        {"error": "Malformed calls from JS: input isn't array but double"},
        {"error": "Malformed calls from JS: input isn't array but string"},
        {"error": "Malformed calls from JS: size == 2"},
        {"error": "Malformed calls from JS: not all fields are arrays.\n\n[[1.0],2.0,[[]]]"},
        {"error": "Malformed calls from JS: field sizes are different.\n\n[[1.0,2.0],[3.0],[[],[]]]"},
        {"error": "Malformed calls from JS: invalid callIdstring"},
        {"error": "Malformed calls from JS: invalid callId 1.5 for 1 calls"},
        {"error": "Malformed calls from JS: method arguments isn't array but double"},
        {"error": "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but -1"},
        {"error": "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but 0.5"},
        {"error": "Malformed calls from JS: methodId at index 0 isn't an unsigned 32-bit integer but NaN"},
        {"error": "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but 4294967296"}])j");
    auto found = m_reports.find("outOfRangeModule");
    ASSERT_NE(found, m_reports.end());
    EXPECT_TRUE(std::regex_match(found->second.getDefault("error", "").asString(), std::regex(R"(moduleId 4000000 out of range \[0\.\.\d+\))")))
        << toJson(found->second);
}

TEST_F(ProtocolTest, SyncCallsReturnResultsAndRefuseBadCalls)
{
    expectReport(m_reports, "syncCalls", R"j([
        {"result": {"list": [1, "two", null, true], "nested": {"x": 1.5}}},
        {"result": 5.5},
        {"error": "nativeCallSyncHook arg count must be 3"},
        {"error": "method parameters should be array"},
        {"error": "methodId 999 out of range [0..8) in module BridgeProbe"},
        {"error": "Method BridgeProbe.noop is asynchronous but invoked synchronously"},
        {"error": "Malformed calls from JS: moduleId isn't an unsigned 32-bit integer but -1"}])j");
    auto found = m_reports.find("syncOutOfRangeModule");
    ASSERT_NE(found, m_reports.end());
    EXPECT_TRUE(std::regex_match(found->second.getDefault("error", "").asString(), std::regex(R"(moduleId 4000000out of range \[0\.\.\d+\))")))
        << toJson(found->second);
}

TEST_F(ProtocolTest, CallbacksAndPromisesComeBack)
{
    expectReport(m_reports, "callbacksAndPromises", R"j([
        ["echo", {"a": [1, "b"]}],
        ["success", "chose success"],
        ["failure", "chose failure"],
        ["resolved", {"resolved": true}],
        ["rejected", "no luck", "E_PROBE"]])j");
    // A call made in the application's body reached the native side.
    EXPECT_TRUE(s_outcome->logged(R"(probe recorded {"finished":"protocol"})"));
}

struct BundleKindCase {
    const char* name;
    const char* bundle;
    const char* kind;
};

TEST(BundleKinds, EveryKindRunsTheSameApplication)
{
    const BundleKindCase cases[] = {
        { "plain", "kinds.js", "plain or bytecode" },
        { "bytecode", "kinds.bytecode.jsbundle", "plain or bytecode" },
        { "ram", "kinds.ram.jsbundle", "ram" },
    };
    for (const BundleKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runApp(kApps + "/" + c.bundle, "Kinds", { "--initial-props", R"({"token": "t-1"})" });
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
        std::map<std::string, dynamic> reports = outcome.reports();
        dynamic started = dynamic::object("initialProps", dynamic::object("token", "t-1"));
        started.insert("rootTag", 1);
        started.insert("kind", c.kind);
        started.insert("engine", true);
        EXPECT_EQ(reports["started"], started);
        EXPECT_EQ(reports["roundTrip"], dynamic("t-1"));
    }
}

TEST(ExceptionsManager, SoftReportsLeaveTheApplicationRunningAndLogNothing)
{
    Outcome outcome = runApp(kApps + "/exceptions.js", "SoftReports");
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(outcome.reports()["stillRunning"], dynamic("after the soft reports"));
    for (const char* text : { "a soft one", "an update", "a soft report", "Unhandled JS Exception" })
        EXPECT_FALSE(outcome.logged(text)) << text << "\n" << outcome.standardError;
}

TEST(UnhandledRejections, AreLoggedOnceAsWarningsWithReasonAndStack)
{
    Outcome outcome = runApp(kApps + "/exceptions.js", "UnhandledRejection");
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(outcome.reports()["stillRunning"], dynamic("after the rejections"));
    EXPECT_TRUE(outcome.logged("com.zephra.log:javascript info: Possible Unhandled Promise Rejection (id: 0):\nError: nobody handles this\nrefuse@"))
        << outcome.standardError;
    const std::string& log = outcome.standardError;
    size_t first = log.find("Possible Unhandled Promise Rejection");
    EXPECT_EQ(log.find("Possible Unhandled Promise Rejection", first + 1), std::string::npos) << "logged more than once\n" << log;
    EXPECT_FALSE(outcome.logged("handled by a later job")) << log;
}

struct FatalCase {
    const char* name;
    std::string bundle;
    const char* module;
    // Both must appear in the log: the fatal record and the exception's name and reason.
    std::string description;
    std::string reasonStart;
};

TEST(FatalPaths, EndTheProcessWithTheFatalReport)
{
    const std::string exceptions = kApps + "/exceptions.js";
    const std::string terminating = "Terminating app due to uncaught exception 'ZPRFatalException: ";
    const FatalCase cases[] = {
        { "fatalReport", exceptions, "FatalReport", "Unhandled JS Exception: a fatal one",
            "reason: 'Unhandled JS Exception: a fatal one, stack:\nrender@seg-3.js:10:4\n'" },
        { "unhandledReport", exceptions, "UnhandledReport", "Unhandled JS Exception: an unhandled one",
            "reason: 'Unhandled JS Exception: an unhandled one, stack:\nrender@seg-3.js:10:4\n'" },
        { "structuredReport", exceptions, "FatalStructuredReport", "Unhandled JS Exception: a structured one",
            "reason: 'Unhandled JS Exception: a structured one, stack:\nrender@seg-3.js:10:4\n'" },
        { "throwInCall", exceptions, "ThrowInCall", "Unhandled JS Exception: thrown in runApplication", "reason: 'Unhandled JS Exception: thrown in runApplication, stack:\n" },
        { "throwInCallback", exceptions, "ThrowInCallback", "Unhandled JS Exception: TypeError: thrown in a callback",
            "reason: 'Unhandled JS Exception: TypeError: thrown in a callback, stack:\n" },
        { "unregisteredApplication", exceptions, "Missing", "Unhandled JS Exception: Application \"Missing\" has not been registered",
            "reason: 'Unhandled JS Exception: Application \"Missing\" has not been registered" },
        { "throwPastErrorUtils", exceptions, "ThrowPastErrorUtils", "Error calling AppRegistry.runApplication", "" },
        { "syntaxError", kAppSources + "/syntax-error.js", "Any", "Unhandled JS Exception: expected expression, got ';'", "" },
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runApp(c.bundle, c.module);
        EXPECT_TRUE(outcome.aborted()) << "status " << outcome.exitStatus << " signal " << outcome.signal << "\n" << outcome.standardError;
        EXPECT_TRUE(outcome.logged("com.zephra.log:native error: " + c.description)) << outcome.standardError;
        EXPECT_TRUE(outcome.logged(terminating + c.description)) << outcome.standardError;
        EXPECT_TRUE(outcome.logged(c.reasonStart)) << outcome.standardError;
    }
}

TEST(FatalPaths, AMissingBundleOrNoBundleAddressIsFatal)
{
    Outcome missing = runApp(kApps + "/no-such-bundle.js", "Any");
    EXPECT_TRUE(missing.aborted()) << missing.standardError;
    EXPECT_TRUE(missing.logged("Terminating app due to uncaught exception 'ZPRFatalException: ")) << missing.standardError;
    EXPECT_TRUE(missing.logged("no-such-bundle.js")) << missing.standardError;
    EXPECT_TRUE(missing.logged("com.zephra.log:native error: Error opening bundle " + kApps + "/no-such-bundle.js: No such file or directory\n"))
        << missing.standardError;

    Outcome noAddress = run(ZEPHRA_TEST_HOST, { "--no-bundle-url", "--headless", "--until-idle", kApps + "/kinds.js" });
    EXPECT_TRUE(noAddress.aborted()) << noAddress.standardError;
    EXPECT_TRUE(noAddress.logged("Terminating app due to uncaught exception 'ZPRFatalException: No bundle URL present")) << noAddress.standardError;
}

TEST(ZephraRun, RefusesWhatNeedsAWindowAndEndsAfterRunFor)
{
    for (const char* option : { "--size", "--scale", "--snapshot", "--dump-views", "--events" }) {
        SCOPED_TRACE(option);
        std::string value = std::string(option) == "--size" ? "100x100" : std::string(option) == "--scale" ? "2" : "/tmp/unused";
        Outcome outcome = run(ZEPHRA_RUN, { option, value, kApps + "/kinds.js" });
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_TRUE(outcome.logged(std::string(option) + " needs a window")) << outcome.standardError;
    }
    Outcome timed = run(ZEPHRA_RUN, { "--headless", "--run-for", "300", "--module", "Quiet", kApps + "/kinds.js" });
    // Whether the application got to run in that time depends on the machine; the end does not.
    EXPECT_EQ(timed.exitStatus, 0) << timed.standardError;
    EXPECT_TRUE(timed.logged("Run time of 300 ms is over")) << timed.standardError;

    Outcome idle = run(ZEPHRA_RUN, { "--headless", "--until-idle", "--module", "Quiet", kApps + "/kinds.js" });
    EXPECT_EQ(idle.exitStatus, 0) << idle.standardError;
    EXPECT_EQ(idle.reports()["quiet"], dynamic(true));
    EXPECT_TRUE(idle.logged("Nothing is pending any more")) << idle.standardError;
}

} // namespace
} // namespace zephra
