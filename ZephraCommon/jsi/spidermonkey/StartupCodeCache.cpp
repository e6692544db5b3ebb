/*
 * Builds, names, parses and prunes files of compiled start-up code. makeStartupCode writes the
 * magic, then the digest little-endian, then the prepared script. parseStartupCode checks those
 * parts in the same order and passes the rest to SpiderMonkeyPreparedScript::readHeader. The span
 * it returns points into the caller's bytes, so those bytes must outlive the result.
 */
#include "ZephraCommon/jsi/spidermonkey/StartupCodeCache.h"

#include "ZephraCommon/jsi/spidermonkey/CacheFiles.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zephra::jsi {

namespace {

constexpr uint8_t kMagic[8] = { 'Z', 'P', 'R', 'S', 'U', 'C', '\r', '\n' };
constexpr size_t kHeaderSize = 16;

// Starts from the last byte and shifts it upward, so bytes[0] ends lowest; bytes 01 00 … 00 give
// 1.
uint64_t readUint64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

std::string startupCodePath(const std::string& folder, uint64_t preparedDigest)
{
    char name[32];
    // Sixteen zero-padded hex digits, so digest 2 gives "0000000000000002.startup".
    std::snprintf(name, sizeof name, "%016" PRIx64 ".startup", preparedDigest);
    return folder + "/" + name;
}

std::string defaultStartupCodeFolder()
{
    std::string folder = runtimeCacheFolder();
    // An empty cache folder stays empty rather than becoming "/startup-code".
    return folder.empty() ? folder : folder + "/startup-code";
}

void pruneStartupCode(const std::string& folder, size_t keep)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    // An entry whose write time cannot be read is skipped; a failing iterator ends the loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".startup")
            continue;
        fs::file_time_type written = it->last_write_time(error);
        if (!error)
            files.emplace_back(written, it->path());
        error.clear();
    }
    if (files.size() <= keep)
        return;
    // Pairs sort by write time first, oldest first; with 5 files and keep 3, the 2 oldest are
    // removed.
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size() - keep; ++i)
        fs::remove(files[i].second, error);
}

std::string makeStartupCode(uint64_t preparedDigest, std::string_view preparedScript)
{
    std::string bytes(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(char((preparedDigest >> (8 * i)) & 0xFF));
    bytes.append(preparedScript);
    return bytes;
}

std::optional<StartupCode> parseStartupCode(const uint8_t* data, size_t size, uint64_t preparedDigest, std::string& error)
{
    // The magic is checked before the header length, so a short unrelated file is reported as not
    // start-up code rather than cut short.
    if (!data || size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        error = "it is not a file of compiled start-up code";
        return std::nullopt;
    }
    if (size < kHeaderSize) {
        error = "it is cut short";
        return std::nullopt;
    }
    if (readUint64(data + sizeof kMagic) != preparedDigest) {
        error = "it was made for another script";
        return std::nullopt;
    }
    std::span<const uint8_t> prepared(data + kHeaderSize, size - kHeaderSize);
    auto header = SpiderMonkeyPreparedScript::readHeader(prepared.data(), prepared.size(), error);
    if (!header)
        return std::nullopt;
    return StartupCode { prepared, std::move(*header) };
}

} // namespace zephra::jsi
