/*
 * Carries out the crash-safe file-system steps of the store with POSIX calls, using
 * std::filesystem for checks and folder listings. A file copy goes through a 64 KiB buffer into a
 * target created exclusively with mode 0600, and the target is flushed with fsync before it is
 * closed. Each copied folder is flushed after its entries are written. Folder creation recurses up
 * to the first existing ancestor and flushes each parent after a mkdir, so a new folder's entry is
 * on disk. Scratch names carry a random six-character suffix after a marker, and
 * removeLeftoverSiblings deletes whatever still carries that marker.
 */
#include "storage/StorageFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zephra {

namespace fs = std::filesystem;

namespace {

// Turns a std::error_code from the filesystem library into the module's Error, quoting the path in
// the message and attaching it as well.
Error errorFromCode(const std::error_code& code, std::string_view what, const std::string& path)
{
    return Error::fromErrno(code.value(), std::string(what) + " '" + path + "'", path);
}

// A bare name such as "store" has an empty parent_path; it becomes "." so that callers can still
// open and flush the folder.
std::string parentOf(const std::string& path)
{
    std::string parent = fs::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

// The target must not exist: with O_EXCL, open fails with EEXIST otherwise, so an existing file is
// never overwritten.
Result<void> copyFileDurably(const std::string& source, const std::string& target)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Error::fromErrno(errno, "Could not open '" + source + "'", source);
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int saved = errno;
        ::close(in);
        return Error::fromErrno(saved, "Could not create '" + target + "'", target);
    }
    // Closes both descriptors on any failure after the target was made; the partly written target
    // stays for the caller to remove.
    auto fail = [&](int code, const std::string& what) -> Result<void> {
        ::close(in);
        ::close(out);
        return Error::fromErrno(code, what, target);
    };
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // A read interrupted by a signal returns -1 with EINTR and is retried; 0 marks the end of
        // the file.
        ssize_t count = ::read(in, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(errno, "Could not read '" + source + "'");
        if (count == 0)
            break;
        // write(2) may take fewer bytes than asked, so the loop advances by each call's count
        // until all count bytes of this chunk are out.
        for (ssize_t written = 0; written < count;) {
            ssize_t step = ::write(out, buffer.data() + written, size_t(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0)
                return fail(errno, "Could not write '" + target + "'");
            written += step;
        }
    }
    // Without this fsync, the data could still be only in the page cache when the copy is renamed
    // into place.
    if (::fsync(out) != 0)
        return fail(errno, "Could not flush '" + target + "'");
    ::close(in);
    // close can report a delayed write error, so its result is checked as well.
    if (::close(out) != 0)
        return Error::fromErrno(errno, "Could not close '" + target + "'", target);
    return {};
}

} // namespace

// For "/a/b/c" with only "/a" present, this makes "/a/b" and flushes "/a", then makes "/a/b/c" and
// flushes "/a/b".
Result<void> ensurePrivateDirectory(const std::string& path)
{
    std::error_code code;
    if (fs::is_directory(path, code))
        return {};
    std::string parent = parentOf(path);
    // The root's parent is the root itself, which ends the recursion.
    if (parent != path) {
        if (auto made = ensurePrivateDirectory(parent); !made)
            return made;
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
        // Something else may create the folder between the check and mkdir; EEXIST with a folder
        // in place counts as success.
        if (errno == EEXIST && fs::is_directory(path, code))
            return {};
        return Error::fromErrno(errno, "Could not create folder '" + path + "'", path);
    }
    return syncDirectory(parent);
}

Result<void> syncDirectory(const std::string& path)
{
    // A folder is flushed through a read-only descriptor opened on it; O_DIRECTORY makes the open
    // fail when path is not a folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, "Could not open folder '" + path + "'", path);
    int synced = ::fsync(fd);
    int syncError = errno;
    ::close(fd);
    // Some file systems cannot flush a folder (EINVAL); their entries are as durable as they allow.
    if (synced != 0 && syncError != EINVAL)
        return Error::fromErrno(syncError, "Could not flush folder '" + path + "'", path);
    return {};
}

std::string uniqueSiblingName(const std::string& path, std::string_view marker)
{
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator { std::random_device {}() };
    // sizeof counts the terminating NUL, so the largest index, sizeof - 2, picks the last real
    // character.
    std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
    for (;;) {
        std::string name = path + std::string(marker);
        for (int i = 0; i < 6; ++i)
            name.push_back(kCharacters[pick(generator)]);
        std::error_code code;
        // symlink_status makes a dangling symbolic link count as taken; a taken name draws six new
        // characters.
        if (!fs::exists(fs::symlink_status(name, code)))
            return name;
    }
}

size_t removeLeftoverSiblings(const std::string& path, std::string_view marker)
{
    fs::path target(path);
    // For "/s/store" with marker ".migrating-", entries of "/s" whose names start with
    // "store.migrating-" are removed.
    std::string prefix = target.filename().string() + std::string(marker);
    std::error_code code;
    size_t removed = 0;
    // An error while reading the folder ends the loop, and the count so far is returned.
    for (fs::directory_iterator it(parentOf(path), code), end; !code && it != end; it.increment(code)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        std::error_code removeCode;
        // remove_all returns uintmax_t(-1) on error; only removals that report no error are
        // counted.
        if (fs::remove_all(it->path(), removeCode) != static_cast<std::uintmax_t>(-1) && !removeCode)
            ++removed;
    }
    return removed;
}

Result<void> copyDirectoryDurably(const std::string& source, const std::string& target)
{
    // mkdir fails with EEXIST when target already exists.
    if (::mkdir(target.c_str(), 0700) != 0)
        return Error::fromErrno(errno, "Could not create folder '" + target + "'", target);
    std::error_code code;
    fs::directory_iterator it(source, code);
    if (code)
        return errorFromCode(code, "Could not read folder", source);
    for (fs::directory_iterator end; it != end; it.increment(code)) {
        if (code)
            return errorFromCode(code, "Could not read folder", source);
        std::string from = it->path().string();
        std::string to = target + "/" + it->path().filename().string();
        std::error_code kindCode;
        // symlink_status rather than status: a symbolic link is neither a folder nor a regular
        // file here, so it is skipped rather than followed.
        fs::file_status status = it->symlink_status(kindCode);
        if (fs::is_directory(status)) {
            if (auto copied = copyDirectoryDurably(from, to); !copied)
                return copied;
        } else if (fs::is_regular_file(status)) {
            if (auto copied = copyFileDurably(from, to); !copied)
                return copied;
        }
        // Other kinds of entries are not the store's and are not copied.
    }
    if (code)
        return errorFromCode(code, "Could not read folder", source);
    // Flushing target last puts the names of all the copied entries on disk.
    return syncDirectory(target);
}

} // namespace zephra
