// Runs script applications in the test host (zephra-run with the probe module) and checks, from
// the outside, what they logged and how the process ended.

#include "ZephraCommon/jsi/spidermonkey/SelfHostedCodeCache.h"
#include "dynamic/dynamic.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// The POSIX process environment, which environmentWith copies into each child's environment.
extern char** environ;

namespace zephra {
namespace {

// Folders given by the build: kApps holds the applications the tests run, and kAppSources is used
// only for syntax-error.js.
const std::string kApps = ZEPHRA_BRIDGE_APPS;
const std::string kAppSources = ZEPHRA_BRIDGE_APP_SOURCES;

// What a finished child left behind: how it ended and everything it wrote to standard error, which
// is all that the checks read.
struct Outcome {
    // The exit status, or -1 when a signal ended the process.
    int exitStatus = -1;
    // The terminating signal's number, set only when exitStatus stays -1.
    int signal = 0;
    // Everything written to the pipe, read until its last writer closed it.
    std::string standardError;

    // The script's "key=JSON" report lines, by key (the last one wins).
    std::map<std::string, dynamic> reports() const
    {
        // Each line that holds the marker is split at its first '=': a line ending in "javascript
        // info: started={"rootTag":1}" gives started mapped to {rootTag: 1}. Lines without '=', or
        // whose text is not JSON, are skipped.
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
    // A plain substring search of the whole log, which can match across line ends.
    bool logged(std::string_view text) const { return standardError.find(text) != std::string::npos; }
    // Ended by SIGABRT, the way a fatal report ends the process (in a sanitizer build that may
    // arrive as the sanitizer's report of the signal and its exit status).
    bool aborted() const
    {
        // A signal other than SIGABRT never counts; a normal exit counts only when its status is
        // non-zero and the sanitizer's deadly-signal text was logged.
        if (exitStatus == -1)
            return signal == SIGABRT;
        return exitStatus != 0 && logged("Sanitizer:DEADLYSIGNAL");
    }
};

// The process's environment with the "NAME=value" entries of extra added or put in place.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const std::string& added : extra)
            replaced = replaced || text.substr(0, text.find('=') + 1) == added.substr(0, added.find('=') + 1);
        if (!replaced)
            result.emplace_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// Runs the program with the arguments, its standard error captured, without core files, with
// the environment entries given added to the test's own.
Outcome run(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    // A failing pipe throws before anything is spawned, so nothing is left to close.
    std::array<int, 2> pipeEnds {};
    if (pipe(pipeEnds.data()) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard error, the read end is closed, and
    // standard output goes to /dev/null, so only standard error is captured.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // argv starts with the program path and ends with a null, and its pointers point into words,
    // so words must stay alive until posix_spawn returns.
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
    // The limit is lowered only around posix_spawn and restored right after it, so the test
    // process keeps its own core-file limit.
    setrlimit(RLIMIT_CORE, &noCore);
    pid_t pid = 0;
    // These entries point into environmentEntries, which stays alive until the spawn below.
    std::vector<std::string> environmentEntries = environmentWith(environment);
    std::vector<char*> envp;
    for (std::string& entry : environmentEntries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    setrlimit(RLIMIT_CORE, &previous);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so the read loop below sees end of file once the child, and
    // whatever shares its standard error, has closed the pipe.
    close(pipeEnds[1]);
    // A failed spawn also closes the read end before throwing, leaving no descriptor open.
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program);
    }

    Outcome outcome;
    std::array<char, 4096> buffer {};
    // All of standard error is read before waiting, so a child that writes more than the pipe
    // holds is never left blocked; EINTR retries the read, and any other error stops it.
    for (;;) {
        ssize_t count = read(pipeEnds[0], buffer.data(), buffer.size());
        if (count > 0)
            outcome.standardError.append(buffer.data(), size_t(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    // waitpid is retried while interrupted; its status is then decoded into either an exit status
    // or a signal, as Outcome expects.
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
    // Every application runs headless, ends when idle or after 60000 ms at most, and takes any
    // extra options before the bundle path, which always comes last.
    std::vector<std::string> arguments { "--headless", "--until-idle", "--run-for", "60000", "--module", module };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(bundle);
    return run(ZEPHRA_TEST_HOST, arguments);
}

dynamic json(const char* text) { return parseJson(text); }

// Expects the report under key to equal the JSON text.
void expectReport(const std::map<std::string, dynamic>& reports, const std::string& key, const char* expected)
{
    // The trace names the key; ASSERT_NE returns from this helper only, so the calling test goes
    // on to its next check.
    SCOPED_TRACE(key);
    auto found = reports.find(key);
    ASSERT_NE(found, reports.end()) << "no report " << key;
    EXPECT_EQ(found->second, json(expected)) << toPrettyJson(found->second);
}

// One process runs the whole protocol application; each test reads its part of the log.
class ProtocolTest : public ::testing::Test {
protected:
    // s_outcome lives from here until TearDownTestSuite deletes it, and each test only reads it.
    static void SetUpTestSuite() { s_outcome = new Outcome(runApp(kApps + "/protocol.js", "Protocol")); }
    static void TearDownTestSuite()
    {
        delete s_outcome;
        s_outcome = nullptr;
    }
    void SetUp() override
    {
        // A failed run fails every test of the suite with the whole log attached, before any
        // report is looked up.
        ASSERT_EQ(s_outcome->exitStatus, 0) << s_outcome->standardError;
        // Reports are parsed again for each test, so a change one test makes to m_reports affects
        // only that test.
        m_reports = s_outcome->reports();
    }

    static Outcome* s_outcome;
    std::map<std::string, dynamic> m_reports;
};

Outcome* ProtocolTest::s_outcome = nullptr;

TEST_F(ProtocolTest, GlobalsAreInstalledWithTheirLengths)
{
    // Each global is reported as its type and, for functions, as its declared length;
    // nativeLoggingHook, for example, declares two.
    expectReport(m_reports, "globals", R"j({
        "nativeModuleProxy": "object", "nativeFlushQueueImmediate": "function/1", "nativeCallSyncHook": "function/1",
        "globalEvalWithSourceUrl": "function/1", "nativeLoggingHook": "function/2", "nativePerformanceNow": "function/0",
        "nativeRequire": "undefined", "__jsiExecutorDescription": "string", "nowIsNumber": true})j");
}

TEST_F(ProtocolTest, ModuleProxyAnswersCachesAndRefusesAssignment)
{
    // Unknown names read as undefined twice, a second read of a module gives the same object, and
    // assigning to the proxy fails with the quoted text.
    expectReport(m_reports, "proxy", R"j({
        "name": "NativeModules", "unknown": "undefined", "unknownAgain": "undefined", "redBox": "undefined",
        "cached": true, "refused": "Unable to put on NativeModules: Operation unsupported", "stillCached": true})j");
}

TEST_F(ProtocolTest, ModuleConfigsNameConstantsMethodsAndKinds)
{
    // The probe's method list counts from 0, so [4, 5] names resolveWith and rejectWith, and [6,
    // 7] names syncEcho and syncAdd.
    expectReport(m_reports, "probeConfig", R"j(["BridgeProbe", {"answer": 42, "greeting": "hello"},
        ["noop", "echo", "choose", "record", "resolveWith", "rejectWith", "syncEcho", "syncAdd"], [4, 5], [6, 7]])j");
    // No constants (null), no promise or sync methods: the empty trailing parts are left off.
    expectReport(m_reports, "exceptionsConfig", R"j(["ExceptionsManager", null, ["reportSoftException", "reportFatalException",
        "updateExceptionMessage", "reportUnhandledException", "dismissRedbox", "reportException"]])j");
    expectReport(m_reports, "probeConstants", R"j({"answer": 42, "greeting": "hello", "fromGetter": {"answer": 42, "greeting": "hello"}})j");
    // The names the script sees on each module, in sorted order and including getConstants, which
    // the config lists leave out.
    expectReport(m_reports, "methodKinds", R"j({
        "probe": ["choose", "echo", "getConstants", "noop", "record", "rejectWith", "resolveWith", "syncAdd", "syncEcho"],
        "exceptions": ["dismissRedbox", "getConstants", "reportException", "reportFatalException", "reportSoftException",
                       "reportUnhandledException", "updateExceptionMessage"]})j");
}

TEST_F(ProtocolTest, HostFunctionsCheckTheirArguments)
{
    // Wrong argument counts are refused with each function's own text; the last two rows are calls
    // that succeed.
    expectReport(m_reports, "hostFunctionChecks", R"j([
        {"error": "nativeFlushQueueImmediate arg count must be 1"},
        {"error": "nativeLoggingHook takes 2 arguments"},
        {"error": "globalEvalWithSourceUrl arg count must be 1 or 2"},
        {"result": 42},
        {"result": "named.js"}])j");
}

TEST_F(ProtocolTest, MalformedQueuesAreRefusedWithTheirTexts)
{
    // Each row is one queue passed to the flush and the exact text it is refused with; only the
    // first row, whose result is null, is accepted.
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
    // The range's upper bound is matched as any digits, so the check does not fix that number.
    EXPECT_TRUE(std::regex_match(found->second.getDefault("error", "").asString(), std::regex(R"(moduleId 4000000 out of range \[0\.\.\d+\))")))
        << toJson(found->second);
}

TEST_F(ProtocolTest, SyncCallsReturnResultsAndRefuseBadCalls)
{
    // methodId 999 is refused against [0..8), which matches the eight methods in BridgeProbe's
    // list; noop is refused because it is not a sync method.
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
    // Each row is what a callback or a promise handler received: a name, then its values, such as
    // the rejection's message and code.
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
    // The plain and bytecode bundles report the same kind, while the RAM bundle reports its own;
    // all three must echo the token back.
    const BundleKindCase cases[] = {
        { "plain", "kinds.js", "plain or bytecode" },
        { "bytecode", "kinds.bytecode.jsbundle", "plain or bytecode" },
        { "ram", "kinds.ram.jsbundle", "ram" },
    };
    for (const BundleKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // --initial-props hands the application a token, which must come back both in the started
        // report and through roundTrip.
        Outcome outcome = runApp(kApps + "/" + c.bundle, "Kinds", { "--initial-props", R"({"token": "t-1"})" });
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
        std::map<std::string, dynamic> reports = outcome.reports();
        dynamic started = dynamic::object("initialProps", dynamic::object("token", "t-1"));
        started.insert("rootTag", 1);
        started.insert("kind", c.kind);
        started.insert("engine", true);
        // operator[] inserts null for a missing key, so a run that never started fails this
        // comparison instead of crashing.
        EXPECT_EQ(reports["started"], started);
        EXPECT_EQ(reports["roundTrip"], dynamic("t-1"));
    }
}

// Inner functions first called from a timer, long after start, give the same results, source
// text and source positions whether the application came as text or as a bytecode bundle.
TEST(BundleKinds, LazyFunctionsOfABytecodeBundleRunLikeText)
{
    std::map<std::string, dynamic> reports[2];
    const char* bundles[] = { "kinds.js", "kinds.bytecode.jsbundle" };
    // Both runs must succeed and report lazy before their results are compared as a whole after
    // the loop.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(bundles[i]);
        Outcome outcome = runApp(kApps + "/" + bundles[i], "Lazy");
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardError;
        reports[i] = outcome.reports();
        ASSERT_TRUE(reports[i].count("lazy")) << outcome.standardError;
        const dynamic& lazy = reports[i]["lazy"];
        EXPECT_EQ(lazy["added"], dynamic(42));
        EXPECT_EQ(lazy["firstLine"], dynamic("function add(times) {"));
        EXPECT_EQ(lazy["error"]["message"], dynamic("total 42 is past 10"));
        EXPECT_EQ(lazy["error"]["name"], dynamic("RangeError"));
        // The frames name the functions at their places in the application's text.
        EXPECT_TRUE(std::regex_match(lazy["error"]["frames"][0].asString(), std::regex(R"(failPast@.*/kinds\.js:\d+:\d+)")))
            << toJson(lazy);
    }
    // The whole lazy report, stack frames included, must be the same for text and bytecode.
    EXPECT_EQ(reports[0]["lazy"], reports[1]["lazy"]);
}

// A bytecode bundle that is cut short, made by another engine build or format, or whose prepared
// bytes were damaged (headers intact) is refused before the engine decodes it, with a fatal report
// naming the bundle: never a crash, never changed code.
TEST(BundleKinds, DamagedOrForeignBytecodeBundlesAreRefused)
{
    std::ifstream in(kApps + "/kinds.bytecode.jsbundle", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bundle must be larger than 4096 bytes, so that the fixed offsets picked below, from 256
    // up, lie inside it.
    ASSERT_GT(good.size(), 4096u);
    const std::string path = testing::TempDir() + "/damaged.bytecode.jsbundle";
    // The one unit's data starts at 12: our header of 24 bytes and the build id, then the stencil,
    // so every offset from 256 on lies inside the engine's encoded form.
    auto flipped = [&](size_t offset) {
        std::string bytes = good;
        // XOR with 0x5A always changes the byte to a different value, whatever it held.
        bytes[offset] = char(bytes[offset] ^ 0x5A);
        return bytes;
    };
    // message is matched as a substring, so a text can stop before details that vary, such as the
    // length in the cutShort message.
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    const std::string damaged = "Cannot run prepared script " + path + ": its bytes are damaged";
    // cutShort keeps the first two-thirds of the bytes; the two single flips sit at offsets 20 and
    // 36, and each expects its own refusal text.
    std::vector<Case> cases = {
        { "cutShort", good.substr(0, good.size() * 2 / 3), "Bytecode bundle unit at offset 8 with length " },
        { "otherFormat", flipped(12 + 8), "Cannot run prepared script " + path + ": format version " },
        { "otherEngineBuild", flipped(12 + 24), "Cannot run prepared script " + path + ": it was made by engine build " },
    };
    // The unit's last byte (its prepared form's terminating zero) may be followed by padding.
    uint32_t unitLength = 0;
    // The unit's length is read as four bytes at offset 8, in the test machine's byte order;
    // unitEnd is where the unit stops.
    std::memcpy(&unitLength, good.data() + 8, 4);
    const size_t unitEnd = 12 + size_t(unitLength);
    // A length that points past the file's end stops the test before any offset is built from it.
    ASSERT_LE(unitEnd, good.size());
    // Flips spread across the encoded form, down to the unit's very last byte, all expect the same
    // damaged-bytes message.
    for (size_t offset : { size_t(256), size_t(300), size_t(1000), good.size() / 3, good.size() / 2, unitEnd - 40, unitEnd - 2, unitEnd - 1 })
        cases.push_back({ "stencilByte" + std::to_string(offset), flipped(offset), damaged });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for every case, so each run sees only that case's bytes.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        Outcome outcome = runApp(path, "Kinds", { "--initial-props", R"({"token": "t-1"})" });
        EXPECT_TRUE(outcome.aborted()) << "status " << outcome.exitStatus << " signal " << outcome.signal << "\n"
                                       << outcome.standardError;
        EXPECT_TRUE(outcome.logged("Terminating app due to uncaught exception 'ZPRFatalException: ")) << outcome.standardError;
        EXPECT_TRUE(outcome.logged(c.message)) << outcome.standardError;
        // The application must never start, so no started report may appear.
        EXPECT_FALSE(outcome.reports().count("started")) << outcome.standardError;
    }
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Only matches that do not overlap are counted, because each search resumes after the previous
    // match: "aaaa" holds "aa" twice.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The key a whole, undamaged cache file was made for (SelfHostedCodeCache.h gives the layout).
bool selfHostedCacheKeyForTesting(const std::string& file, std::string& key)
{
    // A file shorter than 32 bytes, the offset the key is read from, cannot hold a key.
    if (file.size() < 32)
        return false;
    uint32_t keySize = 0;
    std::memcpy(&keySize, file.data() + 12, 4);
    // The key's size is read at offset 12 and the key taken from offset 32; the result is true
    // only when parsing the whole file with that key succeeds.
    key = file.substr(32, keySize);
    std::string error;
    return jsi::parseSelfHostedCodeCache(reinterpret_cast<const uint8_t*>(file.data()), file.size(), key, error).has_value();
}

// The same payload in a whole file made for another engine library.
std::string remadeForOtherLibraryForTesting(const std::string& file, const std::string& key)
{
    std::string error;
    auto payload = jsi::parseSelfHostedCodeCache(reinterpret_cast<const uint8_t*>(file.data()), file.size(), key, error);
    // Returns an empty string when the file does not parse with key; otherwise the same payload,
    // made under a different library text.
    return payload ? jsi::makeSelfHostedCodeCache("build-id:00112233 an older engine", *payload) : std::string();
}

// The cache of the engine's built-in code, under a cache folder of the test's own: whatever state
// the file is in, the application runs; a file that cannot be used is reported once at trace
// level and written anew, and the next run uses it without a word.
TEST(SelfHostedCodeCache, AnUnusableCacheIsIgnoredAndReplaced)
{
    const std::string cacheHome = testing::TempDir() + "/selfhosted-code-cache";
    const std::string path = cacheHome + "/zephra/selfhosted-code.cache";
    const std::string aboutTheCache = "cache of the engine's built-in code";
    // Each run gets the test's own cache home and debug logging, which the "debug:" lines checked
    // below need.
    auto runQuiet = [&] {
        return run(ZEPHRA_RUN, { "--headless", "--until-idle", "--module", "Quiet", kApps + "/kinds.js" },
            { "XDG_CACHE_HOME=" + cacheHome, "ZEPHRA_LOG_DEBUG=1" });
    };
    // The test starts with no cache folder, so the first run has to make the file.
    std::filesystem::remove_all(cacheHome);

    Outcome first = runQuiet();
    ASSERT_EQ(first.exitStatus, 0) << first.standardError;
    // The first run logs exactly one line about the cache: the one saying that it does not exist
    // yet.
    EXPECT_EQ(occurrences(first.standardError, aboutTheCache), 1u) << first.standardError;
    EXPECT_TRUE(first.logged("debug: No cache of the engine's built-in code at " + path + " yet")) << first.standardError;
    // The file must exist after the first run and hold more than 4096 bytes, so that damages such
    // as the byte 100 from the end fall inside it.
    const std::string good = readWholeFile(path);
    ASSERT_GT(good.size(), 4096u);
    std::string key;
    // The key of the freshly written file is kept, so that every rewrite below can be checked
    // against it.
    ASSERT_TRUE(selfHostedCacheKeyForTesting(good, key));

    Outcome second = runQuiet();
    ASSERT_EQ(second.exitStatus, 0) << second.standardError;
    // A usable cache is used without a single line about it.
    EXPECT_EQ(occurrences(second.standardError, aboutTheCache), 0u) << second.standardError;

    struct Damage {
        const char* name;
        // apply gets a copy of the good bytes and returns what is written to the file.
        std::function<std::string(std::string)> apply;
        const char* reason;
    };
    const Damage damages[] = {
        { "cutShort", [](std::string b) { return b.substr(0, b.size() / 2); }, "it is cut short" },
        { "payloadByte", [](std::string b) { b[b.size() - 100] ^= 1; return b; }, "it is damaged (its digest does not match)" },
        { "otherLibrary", [&](std::string b) { return remadeForOtherLibraryForTesting(b, key); }, "it is stale (made for engine library build-id:0" },
        { "olderFormat", [](std::string b) { b[8] = 0; return b; }, "it is stale (format version 0)" },
        { "notACache", [](std::string) { return std::string("leftover text"); }, "it is not a cache file" },
        { "empty", [](std::string) { return std::string(); }, "it is not a cache file" },
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each damage starts from the good bytes, not from the previous rewrite.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << d.apply(good);
        Outcome damaged = runQuiet();
        ASSERT_EQ(damaged.exitStatus, 0) << damaged.standardError;
        EXPECT_EQ(occurrences(damaged.standardError, aboutTheCache), 1u) << damaged.standardError;
        // The reason is matched by its start only, so the stale-library reason can stop before the
        // library text the file names.
        EXPECT_TRUE(damaged.logged("debug: Ignoring the cache of the engine's built-in code at " + path + ": " + d.reason))
            << damaged.standardError;
        std::string rewritten = readWholeFile(path);
        std::string rewrittenKey;
        EXPECT_TRUE(selfHostedCacheKeyForTesting(rewritten, rewrittenKey));
        // The rewritten file must parse and carry the same key as the first run's file.
        EXPECT_EQ(rewrittenKey, key);

        Outcome after = runQuiet();
        ASSERT_EQ(after.exitStatus, 0) << after.standardError;
        // The run after the rewrite must again say nothing about the cache.
        EXPECT_EQ(occurrences(after.standardError, aboutTheCache), 0u) << after.standardError;
    }
}

// A bytecode bundle keeps the functions its start compiled in the user's cache folder, and the next
// start runs from them: same results, same source positions, also for functions first called long
// after start. A kept file that is damaged is ignored, reported once at trace level, and rewritten.
TEST(BundleKinds, ABytecodeBundleStartsFromTheStartupCodeItsLastStartKept)
{
    const std::string cacheHome = testing::TempDir() + "/startup-code-cache";
    // The kept files live in a folder of their own under the cache home.
    const std::string folder = cacheHome + "/zephra/startup-code";
    std::filesystem::remove_all(cacheHome);
    auto start = [&] {
        Outcome outcome = run(ZEPHRA_TEST_HOST,
            { "--headless", "--until-idle", "--run-for", "60000", "--module", "Lazy", kApps + "/kinds.bytecode.jsbundle" },
            { "XDG_CACHE_HOME=" + cacheHome, "ZEPHRA_LOG_DEBUG=1" });
        // Every start must exit cleanly; the outcome is returned for the log checks.
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
        return outcome;
    };
    // Returns the folder's one file, or an empty path when it holds none or several;
    // directory_iterator throws if the folder is missing.
    auto keptFile = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        return files.size() == 1 ? files.front().string() : std::string();
    };

    Outcome first = start();
    // The first start finds no kept code and says so at debug level.
    EXPECT_TRUE(first.logged("debug: No compiled start-up code for ")) << first.standardError;
    const std::string path = keptFile();
    ASSERT_FALSE(path.empty());
    const std::string kept = readWholeFile(path);
    const dynamic lazy = first.reports()["lazy"];
    EXPECT_EQ(lazy["added"], dynamic(42)) << toJson(lazy);

    Outcome second = start();
    // The second start uses the kept file, so it logs nothing about compiled start-up code and
    // reports the same lazy results.
    EXPECT_EQ(occurrences(second.standardError, "compiled start-up code"), 0u) << second.standardError;
    EXPECT_EQ(second.reports()["lazy"], lazy);

    std::string damaged = kept;
    // XOR with 0x21 changes the fifth byte from the end to a different value.
    damaged[damaged.size() - 5] = char(damaged[damaged.size() - 5] ^ 0x21);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    Outcome third = start();
    // The damaged file is mentioned exactly once, as ignored, and the application still gives the
    // same lazy results.
    EXPECT_EQ(occurrences(third.standardError, "compiled start-up code"), 1u) << third.standardError;
    EXPECT_TRUE(third.logged("debug: Ignoring the compiled start-up code for ")) << third.standardError;
    EXPECT_TRUE(third.logged("its bytes are damaged")) << third.standardError;
    EXPECT_EQ(third.reports()["lazy"], lazy);
    const std::string rewritten = readWholeFile(path);
    // The rewritten file must be a full one, more than half the size of the first, and must not be
    // the damaged bytes left in place.
    EXPECT_GT(rewritten.size(), kept.size() / 2);
    EXPECT_NE(rewritten, damaged);
}

TEST(ExceptionsManager, SoftReportsLeaveTheApplicationRunningAndLogNothing)
{
    Outcome outcome = runApp(kApps + "/exceptions.js", "SoftReports");
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(outcome.reports()["stillRunning"], dynamic("after the soft reports"));
    // None of the soft reports' texts, nor the header of a fatal report, may appear in the log.
    for (const char* text : { "a soft one", "an update", "a soft report", "Unhandled JS Exception" })
        EXPECT_FALSE(outcome.logged(text)) << text << "\n"
                                           << outcome.standardError;
}

TEST(UnhandledRejections, AreLoggedOnceAsWarningsWithReasonAndStack)
{
    Outcome outcome = runApp(kApps + "/exceptions.js", "UnhandledRejection");
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    // The application keeps running after the rejections, and each logged rejection carries its
    // reason and its stack.
    EXPECT_EQ(outcome.reports()["stillRunning"], dynamic("after the rejections"));
    EXPECT_TRUE(outcome.logged("com.zephra.log:javascript info: Possible Unhandled Promise Rejection (id: 0):\nError: nobody handles this\nrefuse@"))
        << outcome.standardError;
    const std::string& log = outcome.standardError;
    size_t first = log.find("Possible Unhandled Promise Rejection");
    // Searching again from just past the first match finds any second logging of a rejection.
    EXPECT_EQ(log.find("Possible Unhandled Promise Rejection", first + 1), std::string::npos) << "logged more than once\n"
                                                                                              << log;
    // A rejection handled by a later job must not be logged at all.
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
    // Cases whose reasonStart is empty check only the first two log texts, since an empty text is
    // found in any log.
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
        // Each application must end by abort and log its description both as a native error and in
        // the terminating line.
        Outcome outcome = runApp(c.bundle, c.module);
        EXPECT_TRUE(outcome.aborted()) << "status " << outcome.exitStatus << " signal " << outcome.signal << "\n"
                                       << outcome.standardError;
        EXPECT_TRUE(outcome.logged("com.zephra.log:native error: " + c.description)) << outcome.standardError;
        EXPECT_TRUE(outcome.logged(terminating + c.description)) << outcome.standardError;
        EXPECT_TRUE(outcome.logged(c.reasonStart)) << outcome.standardError;
    }
}

TEST(FatalPaths, AMissingBundleOrNoBundleAddressIsFatal)
{
    // A bundle path that does not exist must abort with the fatal report, naming the file.
    Outcome missing = runApp(kApps + "/no-such-bundle.js", "Any");
    EXPECT_TRUE(missing.aborted()) << missing.standardError;
    EXPECT_TRUE(missing.logged("Terminating app due to uncaught exception 'ZPRFatalException: ")) << missing.standardError;
    EXPECT_TRUE(missing.logged("no-such-bundle.js")) << missing.standardError;
    // The native error line names the full bundle path and the system's reason for failing to open
    // it.
    EXPECT_TRUE(missing.logged("com.zephra.log:native error: Error opening bundle " + kApps + "/no-such-bundle.js: No such file or directory\n"))
        << missing.standardError;

    // With --no-bundle-url the host has no address to load from, which is fatal even though a
    // bundle path is given.
    Outcome noAddress = run(ZEPHRA_TEST_HOST, { "--no-bundle-url", "--headless", "--until-idle", kApps + "/kinds.js" });
    EXPECT_TRUE(noAddress.aborted()) << noAddress.standardError;
    EXPECT_TRUE(noAddress.logged("Terminating app due to uncaught exception 'ZPRFatalException: No bundle URL present")) << noAddress.standardError;
}

TEST(ZephraRun, EndsAfterRunForOrWhenIdle)
{
    // (Scripted input, --events, works headless too: tests/host replays it.)
    Outcome timed = run(ZEPHRA_RUN, { "--headless", "--run-for", "300", "--module", "Quiet", kApps + "/kinds.js" });
    // Whether the application got to run in that time depends on the machine; the end does not.
    EXPECT_EQ(timed.exitStatus, 0) << timed.standardError;
    // Only the end is checked: exit status 0 and the log line saying the 300 ms ran out.
    EXPECT_TRUE(timed.logged("Run time of 300 ms is over")) << timed.standardError;

    Outcome idle = run(ZEPHRA_RUN, { "--headless", "--until-idle", "--module", "Quiet", kApps + "/kinds.js" });
    EXPECT_EQ(idle.exitStatus, 0) << idle.standardError;
    // With --until-idle the run ends by itself once nothing is pending, after the application has
    // reported quiet.
    EXPECT_EQ(idle.reports()["quiet"], dynamic(true));
    EXPECT_TRUE(idle.logged("Nothing is pending any more")) << idle.standardError;
}

} // namespace
} // namespace zephra
