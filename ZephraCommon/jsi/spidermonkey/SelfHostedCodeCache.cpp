/*
 * Reads, checks and writes the file that keeps the engine's parsed built-in code, and holds the
 * process-wide copy of its payload. parseSelfHostedCodeCache and makeSelfHostedCodeCache read and
 * write the same byte layout. The cache object loads the file on first use, keeps the first
 * payload it gets from the file or from store, and writes that payload to disk. Buffers it hands
 * out stay alive, state changes happen under m_lock, and the log callback runs after the lock is
 * released.
 */
#include "ZephraCommon/jsi/spidermonkey/SelfHostedCodeCache.h"

#include "ZephraCommon/jsi/spidermonkey/CacheFiles.h"

#include <xxhash.h>

#include <cstring>

namespace zephra::jsi {

namespace {

constexpr uint8_t kMagic[8] = { 'Z', 'P', 'R', 'S', 'H', 'C', '\r', '\n' };
constexpr uint32_t kFormatVersion = 1;
// Magic 8, version 4, key length 4, payload length 8 and digest 8 bytes.
constexpr size_t kHeaderSize = 32;

uint32_t readUint32(const uint8_t* bytes)
{
    // Little-endian: bytes 0x00 0x01 0x00 0x00 read as 256.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint64_t readUint64(const uint8_t* bytes)
{
    return uint64_t(readUint32(bytes)) | uint64_t(readUint32(bytes + 4)) << 32;
}

void appendUint64(std::string& out, uint64_t value, int bytes = 8)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

uint64_t digestOf(std::string_view key, std::span<const uint8_t> payload)
{
    // Streaming the key and then the payload gives the same digest as hashing the two joined.
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, key.data(), key.size());
    XXH3_64bits_update(state, payload.data(), payload.size());
    uint64_t digest = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return digest;
}

} // namespace

std::optional<std::span<const uint8_t>> parseSelfHostedCodeCache(const uint8_t* data, size_t size, std::string_view key, std::string& error)
{
    if (!data || size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        error = "not a cache file";
        return std::nullopt;
    }
    // Checked after the magic, so a file that lacks the magic reports "not a cache file" even when
    // it is short.
    if (size < kHeaderSize) {
        error = "cut short";
        return std::nullopt;
    }
    uint32_t version = readUint32(data + 8);
    if (version != kFormatVersion) {
        error = "stale (format version " + std::to_string(version) + ")";
        return std::nullopt;
    }
    uint64_t keySize = readUint32(data + 12);
    uint64_t payloadSize = readUint64(data + 16);
    // Each length is compared with what is left rather than summed, so huge stored lengths cannot
    // overflow. With size 100 and a key of 20, 48 bytes remain: a payload length of 50 is cut
    // short, 40 is damaged, and only 48 passes.
    if (keySize > size - kHeaderSize || payloadSize > size - kHeaderSize - keySize) {
        error = "cut short";
        return std::nullopt;
    }
    if (payloadSize != size - kHeaderSize - keySize) {
        error = "damaged (its lengths do not match its size)";
        return std::nullopt;
    }
    std::string_view storedKey(reinterpret_cast<const char*>(data + kHeaderSize), size_t(keySize));
    std::span<const uint8_t> payload(data + kHeaderSize + keySize, size_t(payloadSize));
    // The digest is checked before the key, so a key with flipped bytes reports damage, not a
    // stale library.
    if (digestOf(storedKey, payload) != readUint64(data + 24)) {
        error = "damaged (its digest does not match)";
        return std::nullopt;
    }
    if (storedKey != key) {
        error = "stale (made for engine library " + std::string(storedKey) + ")";
        return std::nullopt;
    }
    return payload;
}

std::string makeSelfHostedCodeCache(std::string_view key, std::span<const uint8_t> payload)
{
    std::string bytes(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    appendUint64(bytes, kFormatVersion, 4);
    appendUint64(bytes, key.size(), 4);
    appendUint64(bytes, payload.size());
    appendUint64(bytes, digestOf(key, payload));
    bytes.append(key);
    bytes.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return bytes;
}

std::string selfHostedCodeCachePath()
{
    std::string folder = runtimeCacheFolder();
    return folder.empty() ? folder : folder + "/selfhosted-code.cache";
}

SelfHostedCodeCache& SelfHostedCodeCache::forProcess(const std::string& key, const std::string& path, const TraceLog& log)
{
    // Never destroyed: the engine may read the payload until the process ends.
    static SelfHostedCodeCache* s_cache = [&] {
        // Static initialisation runs this once, even under concurrent first calls; the key, path
        // and log of later calls are ignored.
        auto* cache = new SelfHostedCodeCache(key, path, log);
        std::optional<std::string> line;
        {
            std::lock_guard<std::mutex> guard(cache->m_lock);
            line = cache->loadLocked();
        }
        // Logged after the lock is released, as in store and discard, so the callback never runs
        // while m_lock is held.
        cache->trace(std::move(line));
        return cache;
    }();
    return *s_cache;
}

SelfHostedCodeCache::SelfHostedCodeCache(std::string key, std::string path, TraceLog log)
    : m_key(std::move(key))
    , m_path(std::move(path))
    , m_log(std::move(log))
{
}

std::span<const uint8_t> SelfHostedCodeCache::payload() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_payload;
}

std::optional<std::string> SelfHostedCodeCache::loadLocked()
{
    // Without a path or a key the cache lives only in memory: nothing is read, written or logged.
    if (m_path.empty() || m_key.empty())
        return std::nullopt;
    std::string error;
    if (std::optional<std::vector<uint8_t>> file = readWholeCacheFile(m_path, error)) {
        if (auto payload = parseSelfHostedCodeCache(file->data(), file->size(), m_key, error)) {
            // The file stays in memory whole; the payload is a view into it.
            size_t offset = size_t(payload->data() - file->data());
            // The view is rebuilt from the kept copy, using the payload's offset taken before the
            // vector was moved.
            const auto& kept = m_buffers.emplace_back(std::make_unique<const std::vector<uint8_t>>(std::move(*file)));
            m_payload = std::span<const uint8_t>(kept->data() + offset, payload->size());
            return std::nullopt;
        }
    }
    if (error == "missing")
        return traceLocked("No cache of the engine's built-in code at " + m_path + " yet; it is written after this start");
    return traceLocked("Ignoring the cache of the engine's built-in code at " + m_path + ": it is " + error + "; it is rewritten after this start");
}

void SelfHostedCodeCache::store(std::span<const uint8_t> payload)
{
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The first payload wins: one already loaded, or stored by another runtime, is kept, and
        // an empty one is dropped.
        if (!m_payload.empty() || payload.empty())
            return;
        // Copies the bytes, so the caller's buffer need not outlive this call.
        const auto& kept = m_buffers.emplace_back(std::make_unique<const std::vector<uint8_t>>(payload.begin(), payload.end()));
        m_payload = std::span<const uint8_t>(kept->data(), kept->size());
        if (m_path.empty() || m_key.empty())
            return;
        if (auto failure = writeCacheFileAtomically(m_path, makeSelfHostedCodeCache(m_key, payload)))
            line = traceLocked("Could not keep the cache of the engine's built-in code: " + *failure);
    }
    trace(std::move(line));
}

void SelfHostedCodeCache::discard(const std::string& reason)
{
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The old buffer stays in m_buffers: a runtime on another thread may still be reading it.
        m_payload = {};
        // Clearing m_payload lets the next store accept a new payload and rewrite the file. The
        // reason is logged only if no line was traced before.
        line = traceLocked("Ignoring the cache of the engine's built-in code at " + m_path + ": " + reason + "; it is rewritten after this start");
    }
    trace(std::move(line));
}

std::optional<std::string> SelfHostedCodeCache::traceLocked(std::string line)
{
    // Only the first line of a process is reported: after the "No cache ... yet" line at load, a
    // later write failure goes unlogged.
    if (m_traced)
        return std::nullopt;
    m_traced = true;
    return line;
}

void SelfHostedCodeCache::trace(std::optional<std::string> line) const
{
    if (line && m_log)
        m_log(*line);
}

} // namespace zephra::jsi
