// Indexed RAM bundles: the header, the module table, the start-up code and modules, read from a
// file holding the input. Every read either fails with RAMBundleError or gives exactly the bytes
// the table names, as a direct reading of the layout below says.
//   0 magic, 4 N, 8 S, 12 N entries (offset, length), 12 + 8N start-up code, then modules.

#include "ZephraCommon/cxxzephra/BundleHeader.h"
#include "ZephraCommon/cxxzephra/JSIndexedRAMBundle.h"
#include "tests/fuzz/FuzzCheck.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The file the bundle is read from: one in memory, rewritten for every input.
const std::string& bundlePath()
{
    static const std::string path = [] {
        int fd = memfd_create("ram-bundle-fuzz", 0);
        FUZZ_CHECK(fd >= 0, "cannot make an in-memory file");
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void writeBundle(const uint8_t* data, size_t size)
{
    int fd = std::stoi(bundlePath().substr(std::strlen("/proc/self/fd/")));
    FUZZ_CHECK(ftruncate(fd, 0) == 0, "cannot empty the in-memory file");
    size_t written = 0;
    while (written < size) {
        ssize_t count = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        FUZZ_CHECK(count > 0, "cannot write the in-memory file");
        written += static_cast<size_t>(count);
    }
}

// The count bytes at position, when the input holds them.
std::optional<std::string> bytesAt(const uint8_t* data, size_t size, uint64_t position, uint64_t count)
{
    if (position > size || count > size - position)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data) + position, count);
}

uint32_t word(const uint8_t* data, uint64_t position) { return zephra::readLittleEndian32(data + position); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zephra::BundleHeader header = zephra::bundleHeader(data, size);
    (void)zephra::bundleKindFromHeader(header);

    // What a direct reading of the layout expects.
    std::optional<std::string> expectedStartup;
    uint64_t entryCount = 0;
    uint64_t base = 0;
    if (size >= zephra::kBundleHeaderSize) {
        entryCount = word(data, 4);
        uint64_t startupSize = word(data, 8);
        base = zephra::kBundleHeaderSize + 8 * entryCount;
        if (base <= size && startupSize > 0)
            expectedStartup = bytesAt(data, size, base, startupSize - 1);
    }

    writeBundle(data, size);
    std::optional<zephra::JSIndexedRAMBundle> bundle;
    try {
        bundle.emplace(bundlePath());
    } catch (const zephra::RAMBundleError&) {
        FUZZ_CHECK(!expectedStartup, "a readable bundle was refused");
        return 0;
    }
    FUZZ_CHECK(expectedStartup, "a bundle whose table or start-up code runs past its end was accepted");
    auto startup = bundle->takeStartupCode();
    FUZZ_CHECK(std::string(startup->data(), startup->size()) == *expectedStartup, "the start-up code differs from the file's bytes");
    FUZZ_CHECK(startup->data()[startup->size()] == '\0', "the start-up code is not followed by a zero byte");

    // Every module of the table (up to a bound), and ids just past it.
    uint64_t tried = std::min<uint64_t>(entryCount, 256) + 2;
    for (uint64_t id = 0; id < tried; ++id) {
        std::optional<std::string> expected;
        if (id < entryCount) {
            uint32_t offset = word(data, zephra::kBundleHeaderSize + 8 * id);
            uint32_t length = word(data, zephra::kBundleHeaderSize + 8 * id + 4);
            if (length > 0)
                expected = bytesAt(data, size, base + offset, uint64_t(length) - 1);
        }
        try {
            zephra::JSModulesUnbundle::Module module = bundle->moduleForId(static_cast<uint32_t>(id));
            FUZZ_CHECK(expected, "a module past the end of the file or without an entry was read");
            FUZZ_CHECK(module.code == *expected, "a module's code differs from the file's bytes");
            FUZZ_CHECK(module.name == std::to_string(id) + ".js", "a module's name is not <id>.js");
        } catch (const zephra::RAMBundleError&) {
            FUZZ_CHECK(!expected, "a readable module was refused");
        }
    }
    return 0;
}
