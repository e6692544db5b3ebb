#pragma once

// Files the runtime keeps in the user's cache folder to start faster: where they live, reading one
// whole, and writing one so that a reader never sees a part of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zephra::jsi {

// The runtime's folder under $XDG_CACHE_HOME, or under $HOME/.cache when that is unset (relative
// paths are ignored, as the XDG rules say): ".../zephra". Empty when neither is usable.
std::string runtimeCacheFolder();

// The whole file, or an empty result with the reason in error; a missing file gives "missing".
std::optional<std::vector<uint8_t>> readWholeCacheFile(const std::string& path, std::string& error);

// A whole file mapped read-only: its pages come from the page cache as they are read, with no copy
// and no fresh memory to clear. Unmapped when destroyed.
class MappedCacheFile {
public:
    // The file at path, or an empty result with the reason in error ("missing" when there is none).
    static std::optional<MappedCacheFile> map(const std::string& path, std::string& error);
    MappedCacheFile(MappedCacheFile&&) noexcept;
    MappedCacheFile& operator=(MappedCacheFile&&) noexcept;
    ~MappedCacheFile();

    std::span<const uint8_t> bytes() const { return { m_bytes, m_size }; }

private:
    MappedCacheFile(const uint8_t* bytes, size_t size);
    const uint8_t* m_bytes;
    size_t m_size;
};

// Writes bytes to path through a temporary file renamed into place, making the folder when needed,
// so that a reader sees the old file or the new one, never a part. Returns the reason on failure.
std::optional<std::string> writeCacheFileAtomically(const std::string& path, const std::string& bytes);

} // namespace zephra::jsi
