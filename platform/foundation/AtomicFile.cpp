/*
 * Writes the bytes to a uniquely named temporary file beside path, flushes and closes it, and
 * renames it over path. It then flushes the folder so that the rename itself lasts. Any failure up
 * to and including the rename closes and unlinks the temporary file and returns an error built
 * from errno.
 */
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace zephra {

namespace {

Result<void> writeAll(int fd, std::string_view bytes, const std::string& path)
{
    // The loop is needed because write may take fewer bytes than asked; EINTR retries the call,
    // and any other error stops it.
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Error::fromErrno(errno, "Could not write file '" + path + "'", path);
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return {};
}

} // namespace

Result<void> writeFileAtomically(const std::string& path, std::string_view bytes)
{
    // mkostemp replaces the six X's in place with a unique suffix, so temporary then holds the
    // real name; O_CLOEXEC keeps the descriptor out of programs started by exec.
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, "Could not create a temporary file beside '" + path + "'", path);

    // fail closes fd only while it is still open and unlinks the temporary file, so no failure
    // before the rename leaves it behind.
    auto fail = [&](Error error) -> Result<void> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    if (auto written = writeAll(fd, bytes, temporary); !written)
        return fail(written.error());
    // Flushing before the rename means path never names a file whose bytes are not yet on disk.
    if (::fsync(fd) != 0)
        return fail(Error::fromErrno(errno, "Could not flush file '" + temporary + "'", temporary));
    int closed = ::close(fd);
    // fd is cleared before the check so that fail does not close a descriptor that close has
    // already released.
    fd = -1;
    if (closed != 0)
        return fail(Error::fromErrno(errno, "Could not close file '" + temporary + "'", temporary));
    // rename swaps path to the new file in one step; keeping the temporary in the same folder
    // keeps both names on one file system.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(Error::fromErrno(errno, "Could not replace file '" + path + "'", path));

    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent, which means the current folder; from here no failure
    // unlinks anything, since the temporary name is gone after the rename.
    int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return Error::fromErrno(errno, "Could not open folder '" + folder + "'", folder);
    // Some file systems cannot flush a folder (EINVAL); the rename is then as durable as they allow.
    int synced = ::fsync(folderFd);
    // errno is saved here because the close that follows may change it.
    int syncError = errno;
    ::close(folderFd);
    if (synced != 0 && syncError != EINVAL)
        return Error::fromErrno(syncError, "Could not flush folder '" + folder + "'", folder);
    return {};
}

} // namespace zephra
