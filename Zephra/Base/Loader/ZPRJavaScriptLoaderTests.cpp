/*
 * Exercises the loader and ZPRSource with real files written under the test temp directory.
 * Table-driven cases check progress text and every synchronous-attempt outcome, including its
 * error code and message. The load helper turns the completion callback into a future, so a test
 * can see whether completion ran before loadBundleAtURL returned and on which thread. Alignment
 * tests slice one buffer at offsets 1 and 4 to get unaligned and aligned bytes.
 */
#include "Zephra/Base/Loader/ZPRJavaScriptLoader.h"

#include "ZephraCommon/cxxzephra/BytecodeBundle.h"
#include "ZephraCommon/cxxzephra/IndexedRAMBundleWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace zephra {
namespace {

URL writeFile(const std::string& name, const std::string& content)
{
    // Each name maps to its own file, truncated on write, so reruns replace old contents and cases
    // never share a file unless they share a name.
    std::string path = testing::TempDir() + "ZPRJavaScriptLoaderTests-" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return URL::fileURLWithPath(path);
}

TEST(ZPRLoadingProgress, Description)
{
    struct Case {
        ZPRLoadingProgress progress;
        const char* description;
    };
    // Traces: 50 * 100 / 200 = 25; 2 * 100 / 3 = 66 because integer division truncates; 300 past
    // 200 is capped at 100; a total of 0 gives 0 instead of dividing.
    const Case cases[] = {
        { {}, "Bundling 0%\u2026" },
        { { "Downloading", 50, 200 }, "Downloading 25%\u2026" },
        { { "Downloading", 2, 3 }, "Downloading 66%\u2026" },
        { { std::nullopt, 300, 200 }, "Bundling 100%\u2026" },
        { { "Building", 5, 0 }, "Building 0%\u2026" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.progress.description(), c.description);
}

TEST(ZPRSource, UnalignedBytecodeIsCopied)
{
    URL url = URL::fileURLWithPath("/app/main.jsbundle");
    // The leading space shifts the bundle by one byte, so the slice from offset 1 holds the whole
    // bundle at an address that is not a multiple of 4.
    std::string bytecode = " " + makeBytecodeBundle({ "unit" });
    Data whole(bytecode);
    // Both slices below rely on this: offset 1 from an aligned start is never 4-aligned, and
    // offset 4 always is.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(whole.bytes()) % 4, 0u);
    Data unaligned = *whole.subdata(1, bytecode.size() - 1);
    // The same one-byte shift on plain text, to show that only bytecode is moved.
    Data script = *Data(" var a;").subdata(1, 6);

    // The length of 99 differs from the data size on purpose: the source keeps the length it is
    // given.
    auto copied = ZPRMakeSource(url, unaligned, 99);
    EXPECT_NE(copied->data().bytes(), unaligned.bytes());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copied->data().bytes()) % 4, 0u);
    EXPECT_EQ(copied->data(), unaligned);
    EXPECT_EQ(copied->length(), 99u);
    EXPECT_EQ(copied->filesChangedCount(), -2);
    EXPECT_EQ(copied->url(), url);

    // An aligned slice must keep its original pointer, with no copy.
    auto aligned = ZPRMakeSource(url, *whole.subdata(4, 8), 8);
    EXPECT_EQ(aligned->data().bytes(), whole.bytes() + 4);
    EXPECT_EQ(ZPRMakeSource(url, script, 6)->data().bytes(), script.bytes()) << "plain scripts are never copied";
}

TEST(ZPRJavaScriptLoader, SynchronousAttempt)
{
    // Its first 12 bytes are the expected header, and its full size is the expected length on
    // success.
    std::string ramBundle = makeIndexedRAMBundle("start();", { { 0, "zero();" } });
    struct Case {
        const char* name;
        std::optional<URL> url;
        std::optional<std::string> header; // Expected on success.
        int64_t code; // Expected on failure.
        std::string description;
    };
    std::string missing = testing::TempDir() + "ZPRJavaScriptLoaderTests-missing.js";
    std::string shortPath = testing::TempDir() + "ZPRJavaScriptLoaderTests-short.jsbundle";
    // The path runs through plain.js, a regular file the case table writes before the loop opens
    // anything, so open fails with "Not a directory".
    std::string notADirectory = testing::TempDir() + "ZPRJavaScriptLoaderTests-plain.js/main.jsbundle";
    // shortScript is 3 bytes, under a header, so it reads as zero-filled and counts as a plain
    // script (1000); shortRAMBundle keeps a RAM bundle's first 6 bytes, so the kind is still RAM
    // and the short read fails with 3.
    const Case cases[] = {
        { "ramBundle", writeFile("ram.jsbundle", ramBundle), ramBundle.substr(0, 12), 0, "" },
        { "plainScript", writeFile("plain.js", "var application = 1;"), std::nullopt, 1000,
            "Cannot load text/javascript files synchronously" },
        { "bytecodeReadWhole", writeFile("bytecode.jsbundle", makeBytecodeBundle({ "unit-bytes" })), std::nullopt, 1000,
            "Cannot load bytecode bundles synchronously" },
        { "shortScript", writeFile("short.js", "f()"), std::nullopt, 1000, "Cannot load text/javascript files synchronously" },
        { "shortRAMBundle", writeFile("short.jsbundle", ramBundle.substr(0, 6)), std::nullopt, 3, "Error reading bundle " + shortPath },
        { "missingFile", URL::fileURLWithPath(missing), std::nullopt, 2, "Error opening bundle " + missing + ": No such file or directory" },
        { "pathThroughAFile", URL::fileURLWithPath(notADirectory), std::nullopt, 2, "Error opening bundle " + notADirectory + ": Not a directory" },
        { "httpURL", URL::parse("http://localhost:8081/index.bundle"), std::nullopt, 1000, "Cannot load http URLs synchronously" },
        { "noURL", std::nullopt, std::nullopt, 1,
            "No script URL provided. Make sure the packager is running or you have embedded a JS bundle in your "
            "application bundle.\n\nunsanitizedScriptURLString = (null)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sentinel value shows that a failed attempt leaves the length untouched.
        uint64_t length = 12345;
        Result<Data> result = ZPRJavaScriptLoader::attemptSynchronousLoadOfBundleAtURL(c.url, &length);
        if (c.header) {
            ASSERT_TRUE(result.ok()) << result.error().localizedDescription();
            EXPECT_EQ(result.value().toString(), *c.header);
            EXPECT_EQ(length, ramBundle.size());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain(), "ZPRJavaScriptLoaderErrorDomain");
        EXPECT_EQ(result.error().code(), c.code);
        EXPECT_EQ(result.error().localizedDescription(), c.description);
        EXPECT_EQ(length, 12345u) << "the length is written only on success";
    }
}

struct Completion {
    std::optional<Error> error;
    std::shared_ptr<const ZPRSource> source;
    std::thread::id thread;
};

// Starts a load and waits for its completion, which may come on another thread.
Completion load(const std::optional<URL>& url, bool* completedBeforeReturn = nullptr)
{
    // The promise is move-only, but the completion must be a copyable std::function, so the lambda
    // holds it through a shared pointer.
    auto promise = std::make_shared<std::promise<Completion>>();
    std::future<Completion> future = promise->get_future();
    ZPRJavaScriptLoader::loadBundleAtURL(url, {}, [promise](std::optional<Error> error, std::shared_ptr<const ZPRSource> source) {
        promise->set_value({ std::move(error), std::move(source), std::this_thread::get_id() });
    });
    // A zero wait never blocks: it reports ready only when the completion already ran inside
    // loadBundleAtURL.
    if (completedBeforeReturn)
        *completedBeforeReturn = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // Blocks until a background completion arrives.
    return future.get();
}

TEST(ZPRJavaScriptLoader, RAMBundlesCompleteAtOnceWithTheHeader)
{
    std::string ramBundle = makeIndexedRAMBundle("start();", { { 3, "three();" } });
    URL url = writeFile("load-ram.jsbundle", ramBundle);
    bool immediate = false;
    Completion done = load(url, &immediate);
    // A RAM bundle completes from its header alone, before the call returns and on the caller's
    // thread.
    EXPECT_TRUE(immediate);
    EXPECT_EQ(done.thread, std::this_thread::get_id());
    ASSERT_FALSE(done.error);
    EXPECT_EQ(done.source->data().toString(), ramBundle.substr(0, 12));
    EXPECT_EQ(done.source->length(), ramBundle.size());
    EXPECT_EQ(done.source->url(), url);
}

TEST(ZPRJavaScriptLoader, ScriptsAndBytecodeAreReadWholeInTheBackground)
{
    // A plain script and a bytecode bundle both need the whole file, so each must come back byte
    // for byte from the background read.
    const std::string contents[] = { "var application = 1;\n", makeBytecodeBundle({ "first", "second unit" }) };
    int index = 0;
    for (const std::string& content : contents) {
        SCOPED_TRACE(index);
        URL url = writeFile("whole-" + std::to_string(index++), content);
        Completion done = load(url);
        ASSERT_FALSE(done.error) << done.error->localizedDescription();
        EXPECT_NE(done.thread, std::this_thread::get_id());
        EXPECT_EQ(done.source->data().toString(), content);
        EXPECT_EQ(done.source->length(), content.size());
        EXPECT_EQ(done.source->filesChangedCount(), -2);
    }
}

TEST(ZPRJavaScriptLoader, FailuresReachTheCompletion)
{
    std::string missing = testing::TempDir() + "ZPRJavaScriptLoaderTests-none.js";
    // A missing file fails with code 2 before any read, so no source is made.
    Completion noFile = load(URL::fileURLWithPath(missing));
    ASSERT_TRUE(noFile.error);
    EXPECT_EQ(noFile.error->code(), 2);
    EXPECT_FALSE(noFile.source);

    // The synchronous attempt fails with 1000, and the asynchronous path then rejects the non-file
    // URL with its own message.
    Completion server = load(URL::parse("http://localhost:8081/index.bundle"));
    ASSERT_TRUE(server.error);
    EXPECT_EQ(server.error->domain(), "ZPRJavaScriptLoaderErrorDomain");
    EXPECT_EQ(server.error->localizedDescription(), "Cannot load http URLs: only file URLs are supported");

    // No URL fails with code 1 before anything else is tried.
    Completion none = load(std::nullopt);
    ASSERT_TRUE(none.error);
    EXPECT_EQ(none.error->code(), 1);
}

} // namespace
} // namespace zephra
