/*
 * Tests migrateStorageDirectory and migrateStorage on scratch folders. makeStore lays out a
 * manifest and one value file and dates the manifest some hours back, so that stores one, two and
 * three hours old order as newer target, source and older target. The cases check which manifest
 * ends up at the target, whether the source survives, that no scratch sibling remains, that an
 * installed copy is private, that nothing is removed when a step cannot run, and that both steps
 * chain.
 */
#include "storage/StorageMigration.h"

#include "storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zephra {
namespace {

using namespace testing_support;

// Lays out a store folder whose manifest is dated `age` before now.
void makeStore(const std::string& folder, const std::string& manifest, std::chrono::hours age)
{
    writeWholeFile(folder + "/manifest.json", manifest);
    writeWholeFile(folder + "/0123456789abcdef0123456789abcdef", "value of " + manifest);
    // The time is set after both writes, so writing the store does not reset it.
    fs::last_write_time(folder + "/manifest.json", fs::file_time_type::clock::now() - age);
}

enum class Target { Absent,
    Newer,
    Older };

TEST(StorageMigration, OneStep)
{
    static const struct {
        const char* name;
        Target target;
        MigrationSource fate;
        const char* expectedTarget; // The manifest found at the target afterwards.
        bool sourceRemains;
    } cases[] = {
        { "absentTargetRemoving", Target::Absent, MigrationSource::Remove, "source", false },
        { "absentTargetKeeping", Target::Absent, MigrationSource::Keep, "source", true },
        { "newerTargetRemoving", Target::Newer, MigrationSource::Remove, "target", false },
        { "newerTargetKeeping", Target::Newer, MigrationSource::Keep, "target", true },
        { "olderTargetRemoving", Target::Older, MigrationSource::Remove, "source", false },
        { "olderTargetKeeping", Target::Older, MigrationSource::Keep, "target", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::string source = scratch / "documents/QVXAsyncLocalStorage_V1";
        std::string target = scratch / "support/com.example/ZPRAsyncLocalStorage_V1";
        // The source is two hours old; a newer target is one hour old and an older one three.
        makeStore(source, "source", std::chrono::hours(2));
        if (c.target == Target::Newer)
            makeStore(target, "target", std::chrono::hours(1));
        if (c.target == Target::Older)
            makeStore(target, "target", std::chrono::hours(3));

        migrateStorageDirectory(source, target, c.fate);

        EXPECT_EQ(readWholeFile(target + "/manifest.json"), c.expectedTarget);
        EXPECT_EQ(readWholeFile(target + "/0123456789abcdef0123456789abcdef"), std::string("value of ") + c.expectedTarget);
        EXPECT_EQ(fs::exists(source), c.sourceRemains);
        if (c.sourceRemains) {
            EXPECT_EQ(readWholeFile(source + "/manifest.json"), "source");
        }
        // Nothing but the target is left beside it.
        size_t entries = std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator());
        EXPECT_EQ(entries, 1u);
        // The mode is checked only when a copy was installed; a target that stayed keeps the mode
        // it was made with.
        if (std::string(c.expectedTarget) == "source") {
            EXPECT_EQ(permissions(target), 0700u);
        }
    }
}

// A source that is not a folder is no store; a copy that cannot be made removes nothing.
TEST(StorageMigration, NothingIsLostWhenAStepCannotRun)
{
    ScratchFolder scratch;
    std::string source = scratch / "documents/QVXAsyncLocalStorage_V1";
    // The source is a regular file, so the step returns before touching the target.
    writeWholeFile(source, "a file, not a store");
    std::string target = scratch / "documents/ZPRAsyncLocalStorage_V1";
    migrateStorageDirectory(source, target, MigrationSource::Remove);
    EXPECT_TRUE(fs::is_regular_file(source));
    EXPECT_FALSE(fs::exists(target));

    std::string store = scratch / "documents/old";
    makeStore(store, "kept", std::chrono::hours(1));
    // The target's parent is a file: no folder can be made there.
    writeWholeFile(scratch / "blocked", "x");
    migrateStorageDirectory(store, scratch / "blocked/ZPRAsyncLocalStorage_V1", MigrationSource::Remove);
    EXPECT_EQ(readWholeFile(store + "/manifest.json"), "kept");
}

// What an interrupted migration left beside the target is cleared before the step runs again.
TEST(StorageMigration, LeftoversOfAnInterruptedStepAreRemoved)
{
    ScratchFolder scratch;
    std::string source = scratch / "documents/ZPRAsyncLocalStorage_V1";
    std::string target = scratch / "support/com.example/ZPRAsyncLocalStorage_V1";
    makeStore(source, "source", std::chrono::hours(1));
    // Leftovers are named as uniqueSiblingName would name them: the target, a marker, then six
    // characters.
    writeWholeFile(target + ".migrating-abcdef/manifest.json", "half");
    writeWholeFile(target + ".replaced-abcdef/manifest.json", "old");
    // Keep with no target in place: the leftovers are cleared and a copy of the source is
    // installed.
    migrateStorageDirectory(source, target, MigrationSource::Keep);
    EXPECT_EQ(readWholeFile(target + "/manifest.json"), "source");
    EXPECT_FALSE(fs::exists(target + ".migrating-abcdef"));
    EXPECT_FALSE(fs::exists(target + ".replaced-abcdef"));
}

// Both steps: the oldest store travels through the documents folder to the current place.
TEST(StorageMigration, BothSteps)
{
    ScratchFolder scratch;
    StorageLocation location { scratch / "support", scratch / "documents", "com.example.app" };
    // Only the oldest store exists: the first step moves it into documents and removes it, and the
    // second copies it to the support folder and keeps it.
    makeStore(location.oldestDocumentsStorageDirectory(), "oldest", std::chrono::hours(1));
    migrateStorage(location);
    EXPECT_EQ(readWholeFile(location.storageDirectory() + "/manifest.json"), "oldest");
    EXPECT_FALSE(fs::exists(location.oldestDocumentsStorageDirectory()));
    EXPECT_EQ(readWholeFile(location.documentsStorageDirectory() + "/manifest.json"), "oldest");
    // Checks the current folder's composition from the support folder and the bundle identifier.
    EXPECT_EQ(location.storageDirectory(), scratch / "support/com.example.app/ZPRAsyncLocalStorage_V1");
}

} // namespace
} // namespace zephra
