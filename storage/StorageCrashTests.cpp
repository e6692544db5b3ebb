// A child writing keys is killed with SIGKILL at random moments; every write it had been told was
// done must read back intact (or be replaced by a later write of the same key), and the store must
// always open.

#include "platform/foundation/NotificationCenter.h"
#include "storage/KeyValueStore.h"
#include "storage/StorageCrashWriter.h"
#include "storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

// posix_spawn takes the environment to pass to the child from this POSIX variable.
extern char** environ;

namespace zephra {
namespace {

using namespace testing_support;

// A running writer and the read end of the pipe its standard output goes to.
struct Child {
    pid_t pid = 0;
    int output = -1;
};

// Starts the writer with the parent folder and the number of its first write; the parent closes
// the pipe's write end so that read reports end-of-file once the child dies.
Child startWriter(const std::string& parent, uint64_t firstWrite)
{
    std::array<int, 2> ends {};
    EXPECT_EQ(pipe(ends.data()), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::string program = ZEPHRA_STORAGE_CRASH_WRITER;
    std::string first = std::to_string(firstWrite);
    std::string parentArgument = parent;
    char* argv[] = { program.data(), parentArgument.data(), first.data(), nullptr };
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    child.output = ends[0];
    return child;
}

TEST(StorageCrash, AcknowledgedWritesSurviveSigkill)
{
    constexpr int kKills = 24;
    ScratchFolder scratch;
    std::string directory = scratch / "crash/ZPRAsyncLocalStorage_V1";
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> acknowledgementsBeforeKill(1, 60);
    // The last acknowledged write of each key.
    std::map<std::string, uint64_t> acknowledged;
    NotificationCenter center;

    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round numbers its writes from its own million, so rounds never share a number and
        // later rounds write larger ones.
        uint64_t firstWrite = uint64_t(round) * 1000000;
        Child child = startWriter(scratch.path().string(), firstWrite);
        ASSERT_GT(child.pid, 0);
        // How many acknowledgements to wait for before the kill, from 1 to 60.
        int wanted = acknowledgementsBeforeKill(random);
        int seen = 0;
        std::string pending;
        // Parses newline-ended write numbers; each counts as acknowledged and raises its key's
        // highest acknowledged number. With untilWanted it stops once wanted lines are seen;
        // otherwise it drains the pipe to end-of-file.
        auto take = [&](bool untilWanted) {
            char buffer[4096];
            while (!untilWanted || seen < wanted) {
                ssize_t count = read(child.output, buffer, sizeof buffer);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    return;
                pending.append(buffer, size_t(count));
                // Only complete lines are consumed; a partial line stays in pending until the rest
                // arrives.
                for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                    uint64_t write = std::stoull(pending.substr(0, end));
                    acknowledged[crash_writer::keyOfWrite(write)] = std::max(acknowledged[crash_writer::keyOfWrite(write)], write);
                    ++seen;
                }
            }
        };
        // Waits on the child's reports, then kills it mid-stream.
        take(true);
        ASSERT_EQ(kill(child.pid, SIGKILL), 0);
        int status = 0;
        waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        // Lines already in the pipe were acknowledged before the kill.
        take(false);
        close(child.output);
        EXPECT_GE(seen, wanted);

        // A store opened in this process after each kill must open and list keys without error,
        // whatever moment the kill hit.
        KeyValueStore store(directory, center);
        KeyValueStore::Answer keys = store.getAllKeys();
        ASSERT_TRUE(keys.errors.isNull()) << toJson(keys.errors);
        for (const auto& [key, write] : acknowledged) {
            KeyValueStore::Answer answer = store.multiGet(dynamic::array(key));
            ASSERT_TRUE(answer.errors.isNull()) << toJson(answer.errors);
            const dynamic& value = answer.value[0][1];
            ASSERT_TRUE(value.isString()) << key << " lost its acknowledged write " << write;
            std::optional<uint64_t> found = crash_writer::writeOfValue(value.getString());
            ASSERT_TRUE(found) << key << " holds a damaged text";
            // A later write of the same key may have landed before the kill without its line being
            // read, so the found number may be higher, but never lower.
            EXPECT_GE(*found, write) << key << " went back to an older write";
            EXPECT_EQ(crash_writer::keyOfWrite(*found), key);
        }
    }
}

} // namespace
} // namespace zephra
