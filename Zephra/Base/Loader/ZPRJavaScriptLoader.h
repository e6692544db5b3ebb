#pragma once

// Loads the application's script bundle from its URL. RAM bundles on disk complete at once from
// their header and size (their modules are read from the file later); plain scripts and bytecode
// bundles are read whole on a global queue. Development servers (any URL that is not a file URL)
// are not supported by this build.
//
// Threading: any thread. Completion comes on the calling thread (header-only success, and every
// failure found before reading) or on a global queue (whole-file read).

#include "Zephra/Base/Loader/ZPRSource.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

inline constexpr const char* ZPRJavaScriptLoaderErrorDomain = "ZPRJavaScriptLoaderErrorDomain";

enum ZPRJavaScriptLoaderErrorCode : int64_t {
    ZPRJavaScriptLoaderErrorNoScriptURL = 1,
    ZPRJavaScriptLoaderErrorFailedOpeningFile = 2,
    ZPRJavaScriptLoaderErrorFailedReadingFile = 3,
    ZPRJavaScriptLoaderErrorFailedStatingFile = 3,
    ZPRJavaScriptLoaderErrorURLLoadingNotImplemented = 1000,
    ZPRJavaScriptLoaderErrorCannotBeLoadedSynchronously = 1000,
};

// How far a load has come. Values a report did not carry stay absent.
struct ZPRLoadingProgress {
    std::optional<std::string> status;
    std::optional<int64_t> done;
    std::optional<int64_t> total;

    // "<status or Bundling> <percent>%…": done * 100 / total in whole percent, 100 when done is
    // past total, 0 without a positive total.
    std::string description() const;
};

class ZPRJavaScriptLoader {
public:
    // Only class operations; there is nothing to make.
    ZPRJavaScriptLoader() = delete;

    using ProgressBlock = std::function<void(const ZPRLoadingProgress&)>;
    // (error, source): on success the error is empty.
    using CompletionBlock = std::function<void(std::optional<Error>, std::shared_ptr<const ZPRSource>)>;

    // scriptURL is empty when the host found none. onProgress is not called for files.
    static void loadBundleAtURL(const std::optional<URL>& scriptURL, ProgressBlock onProgress, CompletionBlock onComplete);

    // The 12 header bytes of a RAM bundle file, with the file's size in sourceLength (when given).
    // Fails with code 1000 for URLs that are not file URLs and for files that must be read whole
    // (plain scripts and bytecode bundles), and with codes 1 to 3 as the error table says.
    static Result<Data> attemptSynchronousLoadOfBundleAtURL(const std::optional<URL>& scriptURL, uint64_t* sourceLength);
};

} // namespace zephra
