#include "ZephraCommon/cxxzephra/JSBigString.h"

#include <glog/logging.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zephra {

namespace {

size_t pageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t roundUpToPage(size_t bytes)
{
    size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

// Closes a descriptor on every way out of a scope.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~ScopedDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

JSBigBufferString::JSBigBufferString(size_t size)
    : m_buffer(new char[size + 1])
    , m_size(size)
{
    m_buffer[size] = '\0';
}

JSBigFileString::JSBigFileString(int fd, size_t size, off_t offset)
{
    ScopedDescriptor duplicate(::dup(fd));
    if (duplicate.get() < 0)
        throw std::system_error(errno, std::generic_category(), "Could not duplicate file descriptor");

    // Mapping pages past the end of a file would fault on the first read, so the range is checked
    // against the file as it is now.
    struct stat info { };
    if (::fstat(duplicate.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "fstat on bundle failed.");
    if (offset < 0 || static_cast<uint64_t>(offset) > static_cast<uint64_t>(info.st_size)
        || size > static_cast<uint64_t>(info.st_size) - static_cast<uint64_t>(offset))
        throw std::out_of_range("The range of a big file string lies past the end of the file");

    size_t page = pageSize();
    m_pageOffset = static_cast<size_t>(offset) % page;
    m_mapOffset = offset - static_cast<off_t>(m_pageOffset);
    m_mappedLength = size + m_pageOffset;
    m_fd = duplicate.release();
}

JSBigFileString::~JSBigFileString()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingLength);
    ::close(m_fd);
}

std::unique_ptr<const JSBigFileString> JSBigFileString::fromPath(const std::string& path)
{
    ScopedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw std::system_error(errno, std::generic_category(), "Could not open file");
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "fstat on bundle failed.");
    return std::make_unique<const JSBigFileString>(fd.get(), static_cast<size_t>(info.st_size), 0);
}

const char* JSBigFileString::data() const
{
    static const char kEmpty[] = "";
    if (m_mappedLength == 0)
        return kEmpty;
    std::call_once(m_mapOnce, [this] { map(); });
    CHECK(m_pageOffset <= m_mappedLength) << "offset impossibly large, likely corrupted";
    return m_mapping + m_pageOffset;
}

// A plain mapping of the range would end in a zero byte only when the range ends the file inside
// a page. So an anonymous (zero-filled) region one byte longer than the range is reserved first and
// the file is mapped over its start; the byte after the range is then either anonymous, beyond the
// end of the file within its last page (zero by mmap's contract), or file content, which is
// overwritten in this private copy. Finally the whole region becomes read-only.
void JSBigFileString::map() const
{
    size_t regionLength = roundUpToPage(m_mappedLength + 1);
    void* region = ::mmap(nullptr, regionLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    CHECK(region != MAP_FAILED) << "mmap of an anonymous region of " << regionLength
                                << " bytes failed: " << std::strerror(errno);
    void* file = ::mmap(region, m_mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, m_fd, m_mapOffset);
    CHECK(file != MAP_FAILED) << "mmap failed for descriptor " << m_fd << ", size " << m_mappedLength
                              << ", offset " << m_mapOffset << ": " << std::strerror(errno);
    CHECK(reinterpret_cast<uintptr_t>(file) % pageSize() == 0) << "mmap address misaligned, likely corrupted";

    char* bytes = static_cast<char*>(region);
    if (bytes[m_mappedLength] != '\0')
        bytes[m_mappedLength] = '\0';
    CHECK(::mprotect(region, regionLength, PROT_READ) == 0) << "mprotect failed: " << std::strerror(errno);
    m_mapping = bytes;
    m_mappingLength = regionLength;
}

} // namespace zephra
