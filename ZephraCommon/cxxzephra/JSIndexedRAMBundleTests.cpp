/*
 * Tests the indexed RAM bundle reader, the bundle registry and the writer against bundle files
 * written to the test temp directory. Bundles come from makeIndexedRAMBundle and are then damaged
 * byte by byte with putWord or resize. In the sample, the table has entries for ids 0 to 2, so the
 * table starts at 12 and module 2's entry sits at 12 + 16. Errors are compared by exact message
 * text through messageOf.
 */
#include "ZephraCommon/cxxzephra/IndexedRAMBundleWriter.h"
#include "ZephraCommon/cxxzephra/JSIndexedRAMBundle.h"
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace zephra {
namespace {

std::string writeBundle(const std::string& name, const std::string& content)
{
    std::string path = testing::TempDir() + "JSIndexedRAMBundleTests-" + name + ".jsbundle";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

// Writes value little-endian, lowest byte first, as the reader's readLittleEndian32 expects.
void putWord(std::string& bundle, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bundle[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Start-up code and modules 0 and 2 (module 1 has an empty entry).
std::string sampleBundle()
{
    return makeIndexedRAMBundle("startup();", { { 0, "zero();" }, { 2, "two();" } });
}

// Only RAMBundleError is caught, so any other exception still fails the test.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RAMBundleError& error) {
        return error.what();
    }
    return "(no RAMBundleError)";
}

TEST(JSIndexedRAMBundle, ReadsStartupCodeAndModules)
{
    JSIndexedRAMBundle bundle(writeBundle("sample", sampleBundle()));
    auto startup = bundle.takeStartupCode();
    EXPECT_EQ(std::string(startup->data(), startup->size()), "startup();");
    // Only S - 1 bytes are read from the file, yet a zero byte is expected right after the code.
    EXPECT_EQ(startup->data()[startup->size()], '\0');

    auto two = bundle.moduleForId(2);
    EXPECT_EQ(two.name, "2.js");
    EXPECT_EQ(two.code, "two();");
    EXPECT_EQ(bundle.moduleForId(0).code, "zero();");
    EXPECT_EQ(bundle.moduleForId(2).code, "two();") << "modules are read again on each request";

    // Id 1 has a zero-length entry and id 3 lies past the three-entry table; both give the same
    // text.
    EXPECT_EQ(messageOf([&] { bundle.moduleForId(1); }), "Error loading module1from RAM Bundle");
    EXPECT_EQ(messageOf([&] { bundle.moduleForId(3); }), "Error loading module3from RAM Bundle");
}

TEST(JSIndexedRAMBundleDeathTest, StartupCodeIsTakenOnce)
{
    JSIndexedRAMBundle bundle(writeBundle("once", sampleBundle()));
    bundle.takeStartupCode();
    // The DeathTest suite suffix makes gtest run this suite before the others.
    EXPECT_DEATH(bundle.takeStartupCode(), "startup code for a RAM Bundle can only be retrieved once");
}

// Headers come from a file and are not trusted: every size or offset the file cannot back gives the
// same error, at construction or when the module is asked for, and never a read outside the file.
TEST(JSIndexedRAMBundle, UntrustedHeaders)
{
    const std::string good = sampleBundle();
    const size_t table = 12;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        bool failsAtOpen;
    };
    // failsAtOpen says whether the constructor throws or the damage only shows when module 2 is
    // asked for.
    const Case cases[] = {
        { "headerCut", [](std::string& b) { b.resize(7); }, true },
        { "startupSizeZero", [](std::string& b) { putWord(b, 8, 0); }, true },
        { "startupSizeHuge", [](std::string& b) { putWord(b, 8, 0xFFFFFFFF); }, true },
        { "startupPastEnd", [&](std::string& b) { b.resize(table + 3 * 8 + 4); }, true },
        { "entryCountHuge", [](std::string& b) { putWord(b, 4, 0xFFFFFFFF); }, true },
        { "entryCountPastEnd", [](std::string& b) { putWord(b, 4, 40); }, true },
        { "moduleOffsetPastEnd", [&](std::string& b) { putWord(b, table + 2 * 8, 0x7FFFFFF0); }, false },
        { "moduleLengthPastEnd", [&](std::string& b) { putWord(b, table + 2 * 8 + 4, 0xFFFFFFFF); }, false },
        { "offsetPlusLengthWraps32", [&](std::string& b) {
             // Added in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10, a spot inside the file; the
             // reader adds in 64 bits and lands past the end.
             putWord(b, table + 2 * 8, 0xFFFFFFF0);
             putWord(b, table + 2 * 8 + 4, 0x20);
         },
            false },
        { "fileCutInsideModule", [](std::string& b) { b.resize(b.size() - 3); }, false },
    };
    // Each case damages a fresh copy of the good bundle and writes it under its own name, so cases
    // cannot affect one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = good;
        c.damage(damaged);
        std::string path = writeBundle(c.name, damaged);
        if (c.failsAtOpen) {
            EXPECT_EQ(messageOf([&] { JSIndexedRAMBundle bundle(path); }), "Unexpected end of RAM Bundle file");
            continue;
        }
        JSIndexedRAMBundle bundle(path);
        // Module 0 must still read correctly; only the damaged module 2 fails.
        EXPECT_EQ(bundle.moduleForId(0).code, "zero();");
        EXPECT_EQ(messageOf([&] { bundle.moduleForId(2); }), "Unexpected end of RAM Bundle file");
    }
}

TEST(JSIndexedRAMBundle, AFileThatCannotBeOpenedIsRefusedWithTheSystemsReason)
{
    std::string file = writeBundle("plain-file", sampleBundle());
    struct Case {
        std::string path;
        const char* reason;
    };
    // The second path names a regular file as a directory, so opening it fails with ENOTDIR.
    const Case cases[] = {
        { testing::TempDir() + "no-such.jsbundle", "No such file or directory" },
        { file + "/inside-a-file.jsbundle", "Not a directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string message = messageOf([&] { JSIndexedRAMBundle bundle(c.path); });
        // rfind at position 0 tests that the message starts with this prefix.
        EXPECT_EQ(message.rfind("Bundle " + c.path + "cannot be opened: ", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with(std::string(": ") + c.reason)) << message;
    }
}

TEST(RAMBundleRegistry, SegmentsOpenByRegisteredPath)
{
    std::string mainPath = writeBundle("main", sampleBundle());
    std::string segmentPath = writeBundle("segment", makeIndexedRAMBundle("", { { 7, "seven();" } }));
    std::vector<std::string> opened;
    // Records each path it opens, so the test can see how many times a segment file is opened.
    auto factory = [&](const std::string& path) -> std::unique_ptr<JSModulesUnbundle> {
        opened.push_back(path);
        return std::make_unique<JSIndexedRAMBundle>(path);
    };
    auto registry = RAMBundleRegistry::multipleBundlesRegistry(std::make_unique<JSIndexedRAMBundle>(mainPath), factory);

    EXPECT_EQ(registry->moduleForId(0, 2).name, "2.js");
    EXPECT_THROW(
        {
            try {
                registry->moduleForId(3, 7);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(),
                    "In order to fetch RAM bundle from the registry, its file path needs to be registered first.");
                throw;
            }
        },
        std::runtime_error);

    registry->addBundlePath(3, segmentPath);
    // Registering id 3 again does not replace the path already stored.
    registry->addBundlePath(3, mainPath); // The first path stays.
    auto module = registry->moduleForId(3, 7);
    EXPECT_EQ(module.name, "seg-3_7.js");
    EXPECT_EQ(module.code, "seven();");
    registry->moduleForId(3, 7);
    // The second moduleForId(3, 7) above must reuse the segment opened by the first.
    EXPECT_EQ(opened, std::vector<std::string> { segmentPath }) << "a segment is opened once";

    auto single = RAMBundleRegistry::singleBundleRegistry(std::make_unique<JSIndexedRAMBundle>(mainPath));
    single->addBundlePath(3, segmentPath);
    // A single-bundle registry does not serve segments, even after addBundlePath.
    EXPECT_THROW(single->moduleForId(3, 7), std::runtime_error);

    EXPECT_EQ(syntheticBundlePath(0, "/app/main.jsbundle"), "/app/main.jsbundle");
    EXPECT_EQ(syntheticBundlePath(12, "/app/main.jsbundle"), "seg-12.js");
}

TEST(IndexedRAMBundleWriter, RefusesIdsAboveTheLimit)
{
    EXPECT_THROW(makeIndexedRAMBundle("", { { kMaximumRAMBundleModuleId + 1, "x" } }), std::length_error);
    // Id 1000 is within kMaximumRAMBundleModuleId, so this bundle is written.
    EXPECT_NO_THROW(makeIndexedRAMBundle("", { { 1000, "x" } }));
}

} // namespace
} // namespace zephra
