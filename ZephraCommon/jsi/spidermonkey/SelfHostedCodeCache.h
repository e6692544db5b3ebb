#pragma once

// A cache of the engine's built-in ("self-hosted") code in its parsed form, so that a runtime
// decodes it instead of parsing it (about 25 ms of every start otherwise). The engine hands the
// bytes out once after parsing; they are valid only for the identical engine library, so the file
// is keyed by that library's identity and checked whole before the engine sees it. A missing,
// stale, cut-short or damaged file is ignored (the engine parses as before) and written anew.
//
// The file is "zephra/selfhosted-code.cache" under $XDG_CACHE_HOME, or under $HOME/.cache when
// that is unset. Layout, all integers little-endian:
//   8 bytes   magic "ZPRSHC\r\n"
//   4 bytes   format version
//   4 bytes   length K of the key
//   8 bytes   length P of the payload
//   8 bytes   digest of the key and the payload (XXH3, 64 bits)
//   K bytes   key (the engine library's identity)
//   P bytes   payload: the engine's bytes, as it handed them out

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zephra::jsi {

// The payload of a cache file made for key, or an empty result with the reason in error. Pure:
// reads nothing outside [data, data + size).
std::optional<std::span<const uint8_t>> parseSelfHostedCodeCache(const uint8_t* data, size_t size, std::string_view key, std::string& error);
// A whole cache file holding payload for key.
std::string makeSelfHostedCodeCache(std::string_view key, std::span<const uint8_t> payload);

// Where the cache file lives, from the environment; empty when neither variable is set.
std::string selfHostedCodeCachePath();

// The process's one cache: loaded once, kept in memory until the process ends (the engine reads
// the bytes for as long as it runs), and shared by every runtime the process makes.
// Threading: any thread.
class SelfHostedCodeCache {
public:
    // Receives one line about what happened to the file (ignored, rewritten, not writable).
    using TraceLog = std::function<void(const std::string&)>;

    // The process's cache for the engine library of the given identity; the first call reads the
    // file at path (when not empty) and reports through log; later calls get the same cache.
    static SelfHostedCodeCache& forProcess(const std::string& key, const std::string& path, const TraceLog& log);

    // The payload to hand to the engine; empty when there is none yet.
    std::span<const uint8_t> payload() const;
    // Keeps payload for later runtimes and writes the file (atomically: a temporary file renamed
    // into place), unless a payload is already held.
    void store(std::span<const uint8_t> payload);
    // The engine refused the payload: forget it, so that the next runtime parses and stores anew.
    void discard(const std::string& reason);

    SelfHostedCodeCache(std::string key, std::string path, TraceLog log);

private:
    // Each returns the line to trace, if any, for the caller to log once the lock is released.
    std::optional<std::string> loadLocked();
    std::optional<std::string> traceLocked(std::string line);
    void trace(std::optional<std::string> line) const;

    const std::string m_key;
    const std::string m_path;
    const TraceLog m_log;
    mutable std::mutex m_lock;
    // Every buffer a payload was handed out from; never freed, as the engine may read a payload
    // until the process ends, even one discarded meanwhile.
    std::vector<std::unique_ptr<const std::vector<uint8_t>>> m_buffers; // Guarded by m_lock.
    std::span<const uint8_t> m_payload; // Guarded by m_lock; a view into the last buffer, or empty.
    bool m_traced = false; // Guarded by m_lock: the file's fate is told once a process.
};

} // namespace zephra::jsi
