// The key-value store against SQLite, in one run:
//   1. from a script in zephra-run: 10,000 setItem calls of 100-character values issued without
//      waiting, then 10,000 getItem calls; the manifest's rewrites are counted with inotify on the
//      store's folder (each is a rename onto "manifest.json");
//   2. SQLite doing the same writes with the same promise (each write on disk before it is
//      reported: WAL journal, synchronous FULL, one transaction per write), then the same reads.
// Usage: storage_bench [ROUNDS]  (default 3). Prints one line per round and system.

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared here so the child can be given a copy of this process's environment with XDG_DATA_HOME
// replaced.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Number of writes and of reads per system in each round, and the divisor for the per-write and
// per-key figures that main prints.
constexpr int kCount = 10000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Counts renames onto "manifest.json" in folder until stopped.
class ManifestWatch {
public:
    // The thread is started last, after m_fd is set, because watch() reads m_fd without
    // synchronization. If inotify_init1 fails, m_fd stays negative, no watch is added and the
    // count stays zero.
    explicit ManifestWatch(const std::string& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
        m_thread = std::thread([this] { watch(); });
    }
    ~ManifestWatch()
    {
        // Joining before close means watch() never polls a descriptor that has been closed.
        finish();
        if (m_fd >= 0)
            close(m_fd);
    }
    // Stops, after reading what is pending; the count.
    int finish()
    {
        m_stop = true;
        // A second call, such as the destructor's after runScript's, finds the thread already
        // joined and returns the same count.
        if (m_thread.joinable())
            m_thread.join();
        return m_count;
    }

private:
    void watch()
    {
        std::array<char, 64 * 1024> buffer {};
        for (;;) {
            pollfd entry { m_fd, POLLIN, 0 };
            bool stopping = m_stop.load();
            // Before a stop it waits up to 50 ms per poll. After a stop it polls with a zero
            // timeout and keeps reading until nothing is ready, so events queued before finish()
            // are still counted.
            int ready = poll(&entry, 1, stopping ? 0 : 50);
            if (ready > 0) {
                ssize_t length = read(m_fd, buffer.data(), buffer.size());
                // Events are variable length: each header is followed by len bytes of name, so the
                // offset advances by both. For example, a 16-byte header with len 16 moves the
                // offset by 32.
                for (ssize_t offset = 0; length > 0 && offset < length;) {
                    auto* event = reinterpret_cast<inotify_event*>(buffer.data() + offset);
                    if (event->len && std::strcmp(event->name, "manifest.json") == 0)
                        ++m_count;
                    offset += ssize_t(sizeof(inotify_event) + event->len);
                }
                continue;
            }
            if (stopping)
                return;
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_count { 0 };
    std::thread m_thread;
};

struct ScriptRun {
    std::string result;
    int manifestWrites = 0;
    double processMs = 0;
};

ScriptRun runScript(const std::string& work)
{
    std::string data = work + "/data";
    std::string store = data + "/com.zephra.run/ZPRAsyncLocalStorage_V1";
    // The store folder must exist before the watch is created, or inotify_add_watch has nothing to
    // watch.
    fs::create_directories(store);
    ManifestWatch watch(store);

    std::vector<std::string> environment;
    // Every entry except any existing XDG_DATA_HOME is copied, then one pointing at the data
    // folder is added. The child therefore sees exactly one value, the root under which the
    // watched store path was built.
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back("XDG_DATA_HOME=" + data);
    // envp and argv point into the strings held by environment and words, so those vectors must
    // not change until the spawn is done.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words { ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "600000", "--module", "StorageBench",
        ZEPHRA_STORAGE_BENCH_APP };
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::array<int, 2> ends {};
    // On pipe failure an empty run is returned: no result and zero counts, with the watch stopped
    // by its destructor.
    if (pipe(ends.data()) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr goes into the pipe, its stdout to /dev/null, and its copy of the read end
    // is closed.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed here, or read() would never see end-of-file and the
    // loop below would block after the child exits.
    close(ends[1]);
    ScriptRun run;
    std::string log;
    if (spawned == 0) {
        char buffer[4096];
        // Reads until end-of-file, retries reads interrupted by a signal, and stops on any other
        // error.
        for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (count > 0)
                log.append(buffer, size_t(count));
            else if (errno != EINTR)
                break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(ends[0]);
    // Spans spawn through child exit, so process startup is included.
    run.processMs = millisecondsSince(start);
    // The watch is stopped only after the child has exited, so every rename it made has already
    // been queued.
    run.manifestWrites = watch.finish();
    std::smatch match;
    // Takes the first one-line JSON object after STORAGE-RESULT. If there is none, the last 2000
    // characters of the log are kept; a 5000-character log gives substr(3000).
    if (std::regex_search(log, match, std::regex("STORAGE-RESULT (\\{[^\\n]*\\})")))
        run.result = match[1];
    else
        run.result = "no result; log tail: " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    return run;
}

struct SqliteRun {
    double writeMs = 0;
    double readMs = 0;
    bool ok = false;
};

SqliteRun runSqlite(const std::string& work)
{
    SqliteRun run;
    sqlite3* db = nullptr;
    std::string path = work + "/bench.sqlite";
    // run.ok stays false on any early return, and also when a prepare or step fails.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return run;
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL")
        || !exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
        sqlite3_close(db);
        return run;
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1", -1, &select, nullptr);
    // Bound with SQLITE_STATIC because value outlives every step. Keys are rebuilt each iteration,
    // so they are bound with SQLITE_TRANSIENT.
    std::string value(100, 'v');
    bool ok = insert && select;

    // Outside an explicit transaction every statement is its own transaction, committed (and, with
    // synchronous FULL, flushed) before step() returns.
    Clock::time_point start = Clock::now();
    // The first failed step ends the loop, but the elapsed time is still recorded.
    for (int i = 0; ok && i < kCount; ++i) {
        std::string key = "key" + std::to_string(i);
        sqlite3_bind_text(insert, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, value.c_str(), int(value.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // Reset after each step so the statement can run again with new bindings.
        sqlite3_reset(insert);
    }
    run.writeMs = millisecondsSince(start);

    start = Clock::now();
    for (int i = 0; ok && i < kCount; ++i) {
        std::string key = "key" + std::to_string(i);
        sqlite3_bind_text(select, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
        // A missing row yields SQLITE_DONE, which makes ok false, as does any value that differs
        // from the 100 characters written.
        ok = sqlite3_step(select) == SQLITE_ROW
            && std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) == value;
        sqlite3_reset(select);
    }
    run.readMs = millisecondsSince(start);
    run.ok = ok;
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    // The argument is clamped to at least 1, so a non-numeric argument (where atoi gives 0) runs
    // one round.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The folder name includes the process id, and each round gets its own subfolder, so both
    // systems start each round with empty files.
    fs::path base = fs::temp_directory_path() / ("zephra-storage-bench-" + std::to_string(getpid()));
    for (int round = 0; round < rounds; ++round) {
        std::string work = (base / std::to_string(round)).string();
        fs::create_directories(work);
        ScriptRun script = runScript(work);
        // The ratio is kCount divided by the manifest writes: 250 writes prints 40.0. Zero writes
        // prints 0 rather than dividing by zero.
        std::printf("round %d store (script, through the bridge): %s manifestWrites=%d setItemCallsPerManifestWrite=%.1f process_ms=%.0f\n",
            round, script.result.c_str(), script.manifestWrites, script.manifestWrites ? double(kCount) / script.manifestWrites : 0.0,
            script.processMs);
        SqliteRun sqlite = runSqlite(work);
        std::printf("round %d sqlite (WAL, synchronous FULL, one transaction per write): ok=%d writeMs=%.1f readMs=%.1f readUsPerKey=%.2f\n",
            round, sqlite.ok, sqlite.writeMs, sqlite.readMs, sqlite.readMs * 1000 / kCount);
        std::fflush(stdout);
    }
    std::error_code code;
    // The error_code overload keeps a failed cleanup from throwing.
    fs::remove_all(base, code);
    return 0;
}
