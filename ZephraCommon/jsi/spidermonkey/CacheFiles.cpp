/*
 * Finds the runtime's cache folder from the environment and moves whole files in and out of it.
 * readWholeCacheFile copies a file into memory. MappedCacheFile maps one read-only and unmaps it
 * when its last owner goes. writeCacheFileAtomically writes through a temporary file that is
 * renamed over the target. Both readers share openRegularFile, which sets error to "missing" only
 * for a file that does not exist, so callers can tell an absent cache from a broken one.
 */
#include "ZephraCommon/jsi/spidermonkey/CacheFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace zephra::jsi {

std::string runtimeCacheFolder()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // Only absolute paths count: XDG_CACHE_HOME="cache" falls through to HOME, and HOME="/home/u"
    // then gives "/home/u/.cache/zephra".
    if (cacheHome && cacheHome[0] == '/')
        return std::string(cacheHome) + "/zephra";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/zephra";
    return {};
}

namespace {

// Opens a regular file for reading: its descriptor and size, or none with the reason in error.
std::optional<std::pair<int, size_t>> openRegularFile(const std::string& path, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? "missing" : std::string("cannot be opened: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status { };
    // Directories and devices are refused here, so the size taken from st_size is the file's
    // length.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = "is not a readable file";
        return std::nullopt;
    }
    return std::pair { fd, size_t(status.st_size) };
}

} // namespace

std::optional<std::vector<uint8_t>> readWholeCacheFile(const std::string& path, std::string& error)
{
    std::optional<std::pair<int, size_t>> file = openRegularFile(path, error);
    if (!file)
        return std::nullopt;
    auto [fd, fileSize] = *file;
    std::vector<uint8_t> bytes(fileSize);
    size_t got = 0;
    // Reads up to the size fstat gave and retries an interrupted read. End of file or an error
    // leaves got short, which is reported as "cannot be read", so a file that shrank meanwhile
    // fails this way.
    while (got < bytes.size()) {
        ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += size_t(count);
    }
    ::close(fd);
    if (got != bytes.size()) {
        error = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

std::optional<MappedCacheFile> MappedCacheFile::map(const std::string& path, std::string& error)
{
    std::optional<std::pair<int, size_t>> file = openRegularFile(path, error);
    if (!file)
        return std::nullopt;
    auto [fd, size] = *file;
    // mmap refuses a zero length, so an empty file becomes a mapping with a null pointer and no
    // pages, which the destructor skips.
    if (size == 0) {
        ::close(fd);
        return MappedCacheFile(nullptr, 0);
    }
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // errno is saved before close can overwrite it; the mapping stays valid after its descriptor
    // is closed.
    int mapError = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        error = std::string("cannot be read: ") + std::strerror(mapError);
        return std::nullopt;
    }
    return MappedCacheFile(static_cast<const uint8_t*>(mapping), size);
}

MappedCacheFile::MappedCacheFile(const uint8_t* bytes, size_t size)
    : m_bytes(bytes)
    , m_size(size)
{
}

MappedCacheFile::MappedCacheFile(MappedCacheFile&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

// Swapping hands this object's old mapping to other, whose destructor then unmaps it.
MappedCacheFile& MappedCacheFile::operator=(MappedCacheFile&& other) noexcept
{
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
    return *this;
}

MappedCacheFile::~MappedCacheFile()
{
    if (m_bytes)
        ::munmap(const_cast<uint8_t*>(m_bytes), m_size);
}

std::optional<std::string> writeCacheFileAtomically(const std::string& path, const std::string& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // The temporary sits beside the target, so the rename stays on one filesystem. It carries the
    // process id, so two processes writing at once use different files: path "x.cache" in process
    // 4242 writes "x.cache.4242.partial".
    std::string temporary = path + "." + std::to_string(::getpid()) + ".partial";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::string("cannot create ") + temporary + ": " + std::strerror(errno);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += size_t(count);
    }
    // The first failure wins: a short write, then a failing close. A failed rename leaves error at
    // zero and takes errno from the rename. The temporary is removed on every failure.
    int error = written == bytes.size() ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && written == bytes.size() && ::rename(temporary.c_str(), path.c_str()) == 0)
        return std::nullopt;
    error = error ? error : errno;
    ::unlink(temporary.c_str());
    return std::string("cannot write ") + path + ": " + std::strerror(error);
}

} // namespace zephra::jsi
