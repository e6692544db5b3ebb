// The child of the crash test: writes keys through the storage module without end, as many calls
// in flight as a script would have, and reports each write whose callback came as one line
// "<write number>\n" on standard output. The test kills it at any moment.
//
//   zephra-storage-crash-writer STORE_PARENT FIRST_WRITE_NUMBER

#include "platform/dispatch/SerialQueue.h"
#include "storage/StorageCrashWriter.h"
#include "storage/ZPRAsyncLocalStorage.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace zephra;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STORE_PARENT FIRST_WRITE_NUMBER\n", argv[0]);
        return 2;
    }
    StorageLocation location { argv[1], std::string(argv[1]) + "/documents", "crash" };
    uint64_t next = std::stoull(argv[2]);
    auto module = std::make_shared<ZPRAsyncLocalStorage>(location);
    auto queue = SerialQueue::create("com.zephra.AsyncLocalStorageQueue");
    module->setMethodQueue(queue);

    constexpr int kInFlight = 64;
    std::mutex lock;
    std::condition_variable changed;
    int inFlight = 0; // Guarded by lock.
    for (;; ++next) {
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return inFlight < kInFlight; });
            ++inFlight;
        }
        uint64_t write = next;
        queue->async([&, write] {
            module->multiSet(dynamic::array(dynamic::array(crash_writer::keyOfWrite(write), crash_writer::valueOfWrite(write))),
                [&, write](dynamic::Array arguments) {
                    if (arguments.at(0).isNull()) {
                        std::string line = std::to_string(write) + "\n";
                        // One write(2) per line: a kill never leaves half a line in the pipe.
                        (void)!::write(STDOUT_FILENO, line.data(), line.size());
                    }
                    std::lock_guard guard(lock);
                    --inFlight;
                    changed.notify_one();
                });
        });
    }
}
