/*
 * Implements Data's constructors, file reading and slicing. Each path ends in an aliasing
 * shared_ptr whose control block owns the storage (a vector, a string or the caller's owner) while
 * the pointer aims at the first byte. That is how copies and subdata share the bytes and keep them
 * alive.
 */
#include "platform/foundation/Data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephra {

Data::Data(std::vector<uint8_t> bytes)
{
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    m_size = owner->size();
    m_bytes = std::shared_ptr<const uint8_t>(owner, owner->data());
}

Data::Data(std::string bytes)
{
    auto owner = std::make_shared<const std::string>(std::move(bytes));
    m_size = owner->size();
    m_bytes = std::shared_ptr<const uint8_t>(owner, reinterpret_cast<const uint8_t*>(owner->data()));
}

Data::Data(const void* bytes, size_t size)
    : Data(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size))
{
}

Data::Data(std::shared_ptr<const void> owner, const void* bytes, size_t size)
    : m_bytes(std::move(owner), static_cast<const uint8_t*>(bytes))
    , m_size(size)
{
}

Result<Data> Data::contentsOfFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, "Could not open file '" + path + "'", path);
    struct stat status { };
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        // If fstat fails, the zeroed status is not a directory, so errno is reported; a directory
        // opens fine and is reported as EISDIR.
        int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        return Error::fromErrno(error, "Could not read file '" + path + "'", path);
    }
    // The size is a hint: some files (under /proc, pipes) report 0 or change while read. One byte
    // more than the size lets the read that finds the end happen without growing the buffer.
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> bytes(status.st_size > 0 ? static_cast<size_t>(status.st_size) + 1 : kChunk);
    size_t used = 0;
    for (;;) {
        // Reached only when the file outgrows its hint: a file reported as 0 bytes starts at 64
        // KiB, and if it holds more, the buffer doubles to 128 KiB.
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int error = errno;
            ::close(fd);
            return Error::fromErrno(error, "Could not read file '" + path + "'", path);
        }
        if (count == 0)
            break;
        used += static_cast<size_t>(count);
    }
    ::close(fd);
    bytes.resize(used);
    return Data(std::move(bytes));
}

std::optional<Data> Data::subdata(size_t offset, size_t length) const
{
    // Subtracting avoids overflow: offset 1 with length SIZE_MAX fails the second test instead of
    // wrapping around.
    if (offset > m_size || length > m_size - offset)
        return std::nullopt;
    Data slice;
    // An empty default Data has null bytes, so its empty slice stays null rather than offsetting a
    // null pointer.
    slice.m_bytes = std::shared_ptr<const uint8_t>(m_bytes, bytes() ? bytes() + offset : nullptr);
    slice.m_size = length;
    return slice;
}

} // namespace zephra
