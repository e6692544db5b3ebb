#include "Zephra/Base/Loader/ZPRJavaScriptLoader.h"

#include "ZephraCommon/cxxzephra/BundleHeader.h"
#include "platform/dispatch/GlobalQueue.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephra {

namespace {

Error loaderError(int64_t code, const std::string& description)
{
    return Error::withDescription(ZPRJavaScriptLoaderErrorDomain, code, description);
}

bool mustLoadAsynchronously(const Error& error)
{
    return error.domain() == ZPRJavaScriptLoaderErrorDomain
        && error.code() == ZPRJavaScriptLoaderErrorCannotBeLoadedSynchronously;
}

// The whole file mapped read-only when it is a regular file ("mapped if safe"): its pages come
// from the page cache as the runtime reads them, with no copy and no fresh memory to clear. Anything
// else is read.
Result<Data> mappedContentsOfFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status { };
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            size_t size = size_t(status.st_size);
            void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapping != MAP_FAILED) {
                ::close(fd);
                std::shared_ptr<const void> owner(mapping, [size](const void* bytes) { ::munmap(const_cast<void*>(bytes), size); });
                return Data(std::move(owner), mapping, size);
            }
        }
        ::close(fd);
    }
    return Data::contentsOfFile(path);
}

// Reads the whole file on a global queue and completes there; the source is made even when the
// read failed (with no bytes), as callers may want its URL.
void loadFileAsynchronously(const URL& url, const std::string& path, ZPRJavaScriptLoader::CompletionBlock onComplete)
{
    globalQueue()->async([url, path, onComplete = std::move(onComplete)] {
        Result<Data> contents = mappedContentsOfFile(path);
        Data data = contents ? contents.value() : Data();
        std::optional<Error> error;
        if (!contents)
            error = contents.error();
        onComplete(std::move(error), ZPRMakeSource(url, data, data.size()));
    });
}

} // namespace

std::string ZPRLoadingProgress::description() const
{
    int64_t doneValue = done.value_or(0);
    int64_t totalValue = total.value_or(0);
    int64_t percent = 0;
    if (totalValue > 0)
        percent = doneValue > totalValue ? 100 : doneValue * 100 / totalValue;
    return status.value_or("Bundling") + " " + std::to_string(percent) + "%\u2026";
}

void ZPRJavaScriptLoader::loadBundleAtURL(const std::optional<URL>& scriptURL, ProgressBlock, CompletionBlock onComplete)
{
    uint64_t sourceLength = 0;
    Result<Data> header = attemptSynchronousLoadOfBundleAtURL(scriptURL, &sourceLength);
    if (header) {
        onComplete(std::nullopt, ZPRMakeSource(*scriptURL, header.value(), sourceLength));
        return;
    }
    if (!mustLoadAsynchronously(header.error())) {
        onComplete(header.error(), nullptr);
        return;
    }
    // A code-1000 failure means the URL exists and was re-made from its text.
    std::optional<URL> url = URL::parse(scriptURL->absoluteString());
    if (url && url->isFileURL()) {
        loadFileAsynchronously(*url, url->filePath().value_or(""), std::move(onComplete));
        return;
    }
    // Departure: there is no development-server download in this build.
    onComplete(loaderError(ZPRJavaScriptLoaderErrorURLLoadingNotImplemented,
                   "Cannot load " + scriptURL->scheme() + " URLs: only file URLs are supported"),
        nullptr);
}

Result<Data> ZPRJavaScriptLoader::attemptSynchronousLoadOfBundleAtURL(const std::optional<URL>& scriptURL, uint64_t* sourceLength)
{
    // 1. Re-make the URL from its text.
    std::optional<URL> url = scriptURL ? URL::parse(scriptURL->absoluteString()) : std::nullopt;
    if (!url) {
        return loaderError(ZPRJavaScriptLoaderErrorNoScriptURL,
            "No script URL provided. Make sure the packager is running or you have embedded a JS bundle in your "
            "application bundle.\n\nunsanitizedScriptURLString = "
                + (scriptURL ? scriptURL->absoluteString() : std::string("(null)")));
    }
    // 2. Only files can be read synchronously.
    if (!url->isFileURL()) {
        return loaderError(ZPRJavaScriptLoaderErrorCannotBeLoadedSynchronously,
            "Cannot load " + url->scheme() + " URLs synchronously");
    }
    // 3. Read the header.
    std::string path = url->filePath().value_or("");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The system's reason follows the message, so the one log line says why.
        return loaderError(ZPRJavaScriptLoaderErrorFailedOpeningFile, "Error opening bundle " + path + ": " + std::strerror(errno));
    }
    BundleHeader header {};
    size_t got = 0;
    while (got < header.size()) {
        ssize_t count = ::read(fd, header.data() + got, header.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<size_t>(count);
    }
    struct stat status { };
    bool stated = ::fstat(fd, &status) == 0;
    ::close(fd);
    // A file shorter than a header is a short script (its header reads as zero-filled): it is read
    // whole like any script. Only a RAM bundle needs its whole header here.
    if (got < header.size() && bundleKindFromHeader(header) == BundleKind::IndexedRAMBundle)
        return loaderError(ZPRJavaScriptLoaderErrorFailedReadingFile, "Error reading bundle " + path);

    // 4. Plain scripts are read whole. So are bytecode bundles: their units are walked in the bytes
    //    handed to the bridge, so the header alone would leave nothing to run.
    switch (bundleKindFromHeader(header)) {
    case BundleKind::PlainScript:
        return loaderError(ZPRJavaScriptLoaderErrorCannotBeLoadedSynchronously,
            "Cannot load text/javascript files synchronously");
    case BundleKind::BytecodeBundle:
        return loaderError(ZPRJavaScriptLoaderErrorCannotBeLoadedSynchronously,
            "Cannot load bytecode bundles synchronously");
    case BundleKind::IndexedRAMBundle:
        break;
    }

    // 5. The size, and the header as the data.
    if (!stated)
        return loaderError(ZPRJavaScriptLoaderErrorFailedStatingFile, "Error stating bundle " + path);
    if (sourceLength)
        *sourceLength = static_cast<uint64_t>(status.st_size);
    return Data(header.data(), header.size());
}

} // namespace zephra
