/*
 * Exercises KeyValueStore through a fixture that opens fresh stores on one scratch folder and
 * reads the manifest straight from disk, so each test can compare what the store answers with what
 * a commit actually wrote. The tests cover where texts land by UTF-16 length, reading a layout
 * written by another implementation, the order of manifest writes and value-file deletion, read
 * and validation errors, JSON merging, opening damaged manifests, clearing, cleanup of leftovers
 * on open, and emptying the cache on a memory warning. The set helper commits at once, so tests
 * that need uncommitted changes call multiSet themselves.
 */
#include "storage/KeyValueStore.h"

#include "platform/foundation/MemoryWarning.h"
#include "storage/StorageTestSupport.h"
#include "storage/StorageText.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

using namespace testing_support;

class KeyValueStoreTest : public testing::Test {
protected:
    // The store's folder sits one level below the scratch folder, so tests can look in its parent
    // for things kept beside the store, such as a set-aside manifest or a folder left by a killed
    // clear.
    std::string directory() const { return m_scratch / "bundle/ZPRAsyncLocalStorage_V1"; }
    // Each call makes a new store on the same folder and notification center; a second store reads
    // the manifest again, which is how tests check what really reached disk.
    std::unique_ptr<KeyValueStore> open() { return std::make_unique<KeyValueStore>(directory(), m_center); }
    // Reads manifest.json without going through the store; null when the file is absent, so tests
    // see only committed state.
    dynamic manifestOnDisk() const
    {
        std::optional<std::string> text = readWholeFile(directory() + "/manifest.json");
        return text ? parseJson(*text) : dynamic(nullptr);
    }
    // Asks for one key and returns the value half of the single [key, value] pair; any error fails
    // the calling test.
    static dynamic get(KeyValueStore& store, const std::string& key)
    {
        KeyValueStore::Answer answer = store.multiGet(dynamic::array(key));
        EXPECT_TRUE(answer.errors.isNull()) << toJson(answer.errors);
        return answer.value[0][1];
    }
    // Stores one pair and commits at once, so afterwards the manifest and any value file are on
    // disk.
    static void set(KeyValueStore& store, const std::string& key, const std::string& value)
    {
        dynamic errors = store.multiSet(dynamic::array(dynamic::array(key, value)));
        EXPECT_TRUE(errors.isNull()) << toJson(errors);
        EXPECT_TRUE(store.commit().isNull());
    }

    ScratchFolder m_scratch;
    NotificationCenter m_center;
};

// Texts up to 1024 UTF-16 code units stay in the manifest; longer ones go to a value file named by
// the MD5 digest of the key, with null in the manifest; both read back, in this process and the next.
TEST_F(KeyValueStoreTest, InlineLimitInUtf16CodeUnits)
{
    const std::string e = "\xC3\xA9"; // é: two bytes, one unit
    const std::string smile = "\xF0\x9F\x98\x80"; // 😀: four bytes, two units
    auto repeat = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // The cases sit on each side of the 1024-unit limit in three ways: one-byte characters,
    // two-byte characters that are one unit each (1024 of them are 2048 bytes yet stay inline),
    // and four-byte characters that are two units each, where 512 make exactly 1024 units and one
    // more 'y' makes 1025.
    static const struct {
        const char* key;
        std::string value;
        bool inValueFile;
    } cases[] = {
        { "exactly1024", std::string(1024, 'x'), false },
        { "over1024", std::string(1025, 'x'), true },
        { "accented1024", repeat(e, 1024), false },
        { "accented1025", repeat(e, 1025), true },
        { "pairs512", repeat(smile, 512), false },
        { "pairs512AndOne", repeat(smile, 512) + "y", true },
        { "empty", "", false },
    };
    auto store = open();
    for (const auto& c : cases)
        set(*store, c.key, c.value);
    dynamic manifest = manifestOnDisk();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Value files are named by the key's MD5 digest in hex, directly in the store's folder.
        std::string file = directory() + "/" + md5Hex(c.key);
        if (c.inValueFile) {
            EXPECT_TRUE(manifest.at(c.key).isNull());
            EXPECT_EQ(readWholeFile(file), c.value);
            EXPECT_EQ(permissions(file), 0600u);
        } else {
            EXPECT_EQ(manifest.at(c.key), dynamic(c.value));
            // An inline text leaves no value file behind, the empty text included.
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(get(*store, c.key), dynamic(c.value));
    }
    // A second store proves both layouts load from disk, not just from the first store's memory or
    // cache.
    auto reopened = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(get(*reopened, c.key), dynamic(c.value));
    }
    // The folder must be private to the owner (0700) and the manifest readable and writable by the
    // owner only (0600).
    EXPECT_EQ(permissions(directory()), 0700u);
    EXPECT_EQ(permissions(directory() + "/manifest.json"), 0600u);
}

// A store laid out by another implementation (manifest members and MD5-named files) reads as is.
TEST_F(KeyValueStoreTest, ReadsAStoreWrittenElsewhere)
{
    std::string longText(3000, 'L');
    // A hand-written manifest with an inline JSON text, a null member for a value file and a
    // non-ASCII key; the long text's file is written beside it.
    writeWholeFile(directory() + "/manifest.json", R"({"short":"{\"a\":1}","long":null,"caf)"
                                                   "\xC3\xA9"
                                                   R"(":"ok"})");
    writeWholeFile(directory() + "/" + md5Hex("long"), longText);
    auto store = open();
    EXPECT_EQ(get(*store, "short"), dynamic(R"({"a":1})"));
    EXPECT_EQ(get(*store, "long"), dynamic(longText));
    EXPECT_EQ(get(*store, "caf\xC3\xA9"), dynamic("ok"));
    // A key the manifest lacks reads as null with no error.
    EXPECT_TRUE(get(*store, "absent").isNull());
    KeyValueStore::Answer keys = store->getAllKeys();
    EXPECT_TRUE(keys.errors.isNull());
    // getAllKeys lists manifest members only: the three written, not the key that was merely asked
    // for.
    EXPECT_EQ(keys.value.size(), 3u);
}

// Long replaced by short: the manifest on disk changes first, and the value file goes only after.
TEST_F(KeyValueStoreTest, LongReplacedByShortDeletesTheFileAfterTheManifest)
{
    auto store = open();
    set(*store, "k", std::string(2000, 'a'));
    std::string file = directory() + "/" + md5Hex("k");
    ASSERT_TRUE(fs::exists(file));

    // multiSet returns null on success but only changes memory and value files; the manifest waits
    // for commit.
    EXPECT_TRUE(store->multiSet(dynamic::array(dynamic::array("k", "short"))).isNull());
    // Not committed: the manifest on disk still names the file, so it must still be there.
    EXPECT_TRUE(manifestOnDisk().at("k").isNull());
    EXPECT_TRUE(fs::exists(file));
    // Reads already see the uncommitted text.
    EXPECT_EQ(get(*store, "k"), dynamic("short"));

    EXPECT_TRUE(store->commit().isNull());
    EXPECT_EQ(manifestOnDisk().at("k"), dynamic("short"));
    // Only once the manifest stops naming the file is the file deleted.
    EXPECT_FALSE(fs::exists(file));
}

// Within one group a file planned for deletion that is written again is kept; a removed long
// value's file goes after the commit.
TEST_F(KeyValueStoreTest, GroupedChangesKeepTheFilesTheyNeed)
{
    auto store = open();
    std::string first(1500, '1'), second(1600, '2');
    // Both keys start with value files.
    EXPECT_TRUE(store->multiSet(dynamic::array(dynamic::array("k", first), dynamic::array("gone", first))).isNull());
    // Making "k" short plans its value file for deletion.
    EXPECT_TRUE(store->multiSet(dynamic::array(dynamic::array("k", "tiny"))).isNull());
    // Writing a long text again must take the file off that plan, or the commit would delete a
    // file the new manifest names.
    EXPECT_TRUE(store->multiSet(dynamic::array(dynamic::array("k", second))).isNull());
    EXPECT_TRUE(store->multiRemove(dynamic::array("gone")).isNull());
    EXPECT_TRUE(store->commit().isNull());
    // Four changes grouped under one commit cost one manifest write.
    EXPECT_EQ(store->manifestWriteCountForTesting(), 1u);
    EXPECT_EQ(readWholeFile(directory() + "/" + md5Hex("k")), second);
    // The removed key's file is deleted by the same commit, after the manifest.
    EXPECT_FALSE(fs::exists(directory() + "/" + md5Hex("gone")));
    auto reopened = open();
    EXPECT_EQ(get(*reopened, "k"), dynamic(second));
    EXPECT_TRUE(get(*reopened, "gone").isNull());
}

// A null member whose file is gone reads as null and is forgotten; any other read failure is
// reported and the key kept.
TEST_F(KeyValueStoreTest, ValueFileReadFailures)
{
    // Four null members, each with a value file that fails in its own way: absent, a directory,
    // and two files whose bytes are not plain UTF-8 text.
    writeWholeFile(directory() + "/manifest.json", R"({"missing":null,"folder":null,"utf16":null,"latin1":null})");
    fs::create_directories(directory() + "/" + md5Hex("folder"));
    writeWholeFile(directory() + "/" + md5Hex("utf16"), std::string("\xFF\xFE{\0}\0", 6));
    writeWholeFile(directory() + "/" + md5Hex("latin1"), "caf\xE9");
    static const struct {
        const char* key;
        const char* message; // Null: no error.
        bool kept;
    } cases[] = {
        { "missing", nullptr, false },
        { "folder", "Failed to read storage file.", true },
        { "utf16", "Incorrect encoding of storage file: 10", true },
        { "latin1", "Failed to read storage file.", true },
    };
    auto store = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        KeyValueStore::Answer answer = store->multiGet(dynamic::array(c.key));
        // Every failing read answers null for the value, error or not.
        EXPECT_TRUE(answer.value[0][1].isNull());
        if (c.message) {
            ASSERT_TRUE(answer.errors.isArray());
            EXPECT_EQ(answer.errors[0]["message"], dynamic(c.message));
            EXPECT_EQ(answer.errors[0]["key"], dynamic(c.key));
        } else {
            EXPECT_TRUE(answer.errors.isNull());
        }
    }
    // Forgetting the key whose file is gone changed the manifest in memory, so a read alone leaves
    // a change waiting.
    EXPECT_TRUE(store->hasUncommittedChanges());
    EXPECT_TRUE(store->commit().isNull());
    dynamic manifest = manifestOnDisk();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Only the key with no file is dropped; keys whose files exist but can't be read keep
        // their null members.
        EXPECT_EQ(manifest.contains(c.key), c.kept);
    }
}

TEST_F(KeyValueStoreTest, RefusedKeysAndEntries)
{
    static const struct {
        const char* name;
        const char* entries; // JSON
        const char* message;
        bool hasKey;
    } cases[] = {
        { "keyNotText", R"([[5,"v"]])", "Invalid key - must be a string.  Key: 5", true },
        { "keyEmpty", R"([["","v"]])", "Invalid key - must be at least one character.  Key: ", true },
        { "entryTooShort", R"([["a"]])", R"(Entries must be arrays of the form [key: string, value: string], got: ["a"])", false },
        { "entryNotList", R"(["a"])", R"(Entries must be arrays of the form [key: string, value: string], got: a)", false },
        { "valueNotText", R"([["a",1]])", R"(Entries must be arrays of the form [key: string, value: string], got: ["a",1])", false },
    };
    auto store = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // multiSet and multiMerge share the same entry validation, so each bad entry must give
        // exactly one error through both.
        for (bool merge : { false, true }) {
            dynamic errors = merge ? store->multiMerge(parseJson(c.entries)) : store->multiSet(parseJson(c.entries));
            ASSERT_TRUE(errors.isArray());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]["message"], dynamic(c.message));
            // Key errors carry the key; shape errors don't, since the entry may have no usable
            // key.
            EXPECT_EQ(errors[0].contains("key"), c.hasKey);
        }
    }
    // multiGet reports only the two bad keys yet still answers one pair per key, in order, each
    // with a null value.
    KeyValueStore::Answer answer = store->multiGet(parseJson(R"(["ok",7,""])"));
    ASSERT_EQ(answer.errors.size(), 2u);
    EXPECT_EQ(answer.errors[0]["message"], dynamic("Invalid key - must be a string.  Key: 7"));
    EXPECT_EQ(answer.value, parseJson(R"([["ok",null],[7,null],["",null]])"));
    // No refused entry stored anything.
    EXPECT_EQ(store->getAllKeys().value, dynamic::array());
}

TEST_F(KeyValueStoreTest, Merging)
{
    static const struct {
        const char* name;
        std::optional<std::string> stored;
        const char* update;
        std::optional<std::string> result; // None: an error, and the stored text unchanged.
    } cases[] = {
        { "example", R"({"a":{"c":2},"d":3})", R"({"a":{"b":1}})", R"({"a":{"c":2,"b":1},"d":3})" },
        { "nothingStored", std::nullopt, R"({"x":[1]})", R"({"x":[1]})" },
        { "storedNotObject", R"([1,2])", R"({"a":1})", std::nullopt },
        { "storedNotJson", "plain", R"({"a":1})", std::nullopt },
        { "newNotObject", R"({"a":1})", "42", std::nullopt },
        { "newNotObjectNothingStored", std::nullopt, "[]", std::nullopt },
        { "longStored", R"({"pad":")" + std::string(1100, 'p') + R"("})", R"({"b":true})",
            R"({"pad":")" + std::string(1100, 'p') + R"(","b":true})" },
    };
    auto store = open();
    // Each case uses its own name as key, so cases share one store without touching each other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            set(*store, c.name, *c.stored);
        dynamic errors = store->multiMerge(dynamic::array(dynamic::array(c.name, c.update)));
        // Commit succeeds even after a failed merge.
        EXPECT_TRUE(store->commit().isNull());
        if (c.result) {
            EXPECT_TRUE(errors.isNull()) << toJson(errors);
            EXPECT_EQ(get(*store, c.name), dynamic(*c.result));
        } else {
            ASSERT_TRUE(errors.isArray());
            EXPECT_EQ(errors[0]["key"], dynamic(c.name));
            EXPECT_NE(errors[0]["message"].getString().find(c.name), std::string::npos);
            // A failed merge leaves the stored text as it was, or the key still absent.
            EXPECT_EQ(get(*store, c.name), c.stored ? dynamic(*c.stored) : dynamic(nullptr));
        }
    }
}

TEST_F(KeyValueStoreTest, OpeningTheManifest)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& directory)> prepare;
        bool opens;
        bool keptAside;
    };
    const Case cases[] = {
        { "missing", [](const std::string&) {}, true, false },
        { "notJson", [](const std::string& d) { writeWholeFile(d + "/manifest.json", "{\"a\":"); }, true, true },
        { "notObject", [](const std::string& d) { writeWholeFile(d + "/manifest.json", "[1]"); }, true, true },
        { "invalidUtf8", [](const std::string& d) { writeWholeFile(d + "/manifest.json", "{\"a\":\"\xFF\"}"); }, true, true },
        { "unreadable", [](const std::string& d) { fs::create_directories(d + "/manifest.json"); }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty scratch folder, so set-aside copies from earlier cases
        // aren't counted.
        fs::remove_all(m_scratch.path());
        fs::create_directories(directory());
        c.prepare(directory());
        // The manifest's bytes before opening, compared later with the copy kept aside.
        std::optional<std::string> before = readWholeFile(directory() + "/manifest.json");
        auto store = open();
        KeyValueStore::Answer keys = store->getAllKeys();
        dynamic setErrors = store->multiSet(dynamic::array(dynamic::array("k", "v")));
        // A manifest that exists but can't be read (here a directory) blocks every operation with
        // the same error, and nothing is written.
        if (!c.opens) {
            ASSERT_TRUE(keys.errors.isObject());
            // rfind at position 0 checks that the message begins with this text.
            EXPECT_EQ(keys.errors["message"].getString().rfind("Could not open the existing manifest, perhaps data protection is enabled?\n\n", 0), 0u);
            ASSERT_TRUE(setErrors.isArray());
            EXPECT_EQ(setErrors[0]["message"], keys.errors["message"]);
            continue;
        }
        EXPECT_TRUE(keys.errors.isNull());
        EXPECT_EQ(keys.value, dynamic::array());
        EXPECT_TRUE(setErrors.isNull());
        EXPECT_TRUE(store->commit().isNull());
        // A manifest that is absent or unparsable counts as empty: the store opens with no keys
        // and the first commit writes a fresh manifest.
        EXPECT_EQ(manifestOnDisk(), parseJson(R"({"k":"v"})"));
        // The unparsable manifest is kept beside the store, untouched by the write.
        std::vector<std::string> kept;
        // The copy is kept in the parent folder, named after the store's folder plus a suffix.
        for (const auto& entry : fs::directory_iterator(fs::path(directory()).parent_path())) {
            if (entry.path().filename().string().rfind("ZPRAsyncLocalStorage_V1.unparsable-manifest-", 0) == 0)
                kept.push_back(entry.path().string());
        }
        ASSERT_EQ(kept.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(readWholeFile(kept[0]), before);
        }
    }
}

// Clearing removes the folder and every key; the next write makes the folder again.
TEST_F(KeyValueStoreTest, ClearAndWriteAgain)
{
    auto store = open();
    set(*store, "a", "1");
    set(*store, "long", std::string(5000, 'z'));
    // Clearing takes effect on disk at once, without a commit.
    EXPECT_TRUE(store->clear().isNull());
    EXPECT_FALSE(fs::exists(directory()));
    EXPECT_TRUE(get(*store, "a").isNull());
    EXPECT_EQ(store->getAllKeys().value, dynamic::array());
    set(*store, "b", "2");
    EXPECT_EQ(manifestOnDisk(), parseJson(R"({"b":"2"})"));
    auto reopened = open();
    // The long value's file went with the folder, so a reopened store doesn't find the key.
    EXPECT_TRUE(get(*reopened, "long").isNull());
    EXPECT_EQ(get(*reopened, "b"), dynamic("2"));
}

// What a killed write or clear left behind is removed when the store opens; the store's files stay.
TEST_F(KeyValueStoreTest, OpeningRemovesLeftoversOfKilledWrites)
{
    writeWholeFile(directory() + "/manifest.json", R"({"a":"1"})");
    // Temporary files of a killed manifest write and value-file write, and below a renamed folder
    // left by a killed clear.
    writeWholeFile(directory() + "/manifest.json.tmp-Ab12Cd", "{\"half");
    writeWholeFile(directory() + "/" + md5Hex("x") + ".tmp-zzzzzz", "partial");
    writeWholeFile(directory() + ".deleted-QWErty/manifest.json", "{}");
    // Loosened permissions that opening must tighten back to 0700.
    fs::permissions(directory(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    auto store = open();
    EXPECT_EQ(get(*store, "a"), dynamic("1"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory()))
        names.push_back(entry.path().filename().string());
    // Only the manifest remains; the leftovers went without touching the store's data.
    EXPECT_EQ(names, std::vector<std::string> { "manifest.json" });
    EXPECT_FALSE(fs::exists(directory() + ".deleted-QWErty"));
    EXPECT_EQ(permissions(directory()), 0700u);
}

TEST_F(KeyValueStoreTest, CacheEmptiesOnMemoryWarning)
{
    auto store = open();
    set(*store, "long", std::string(4000, 'c'));
    // Committing a long value leaves its text in the cache.
    EXPECT_EQ(store->cachedValueCountForTesting(), 1u);
    // Posting the memory warning on the center the store was given empties the cache before post
    // returns.
    m_center.post(std::string(kApplicationDidReceiveMemoryWarningNotification));
    EXPECT_EQ(store->cachedValueCountForTesting(), 0u);
    // Read again from the file, and cached again.
    EXPECT_EQ(get(*store, "long"), dynamic(std::string(4000, 'c')));
    EXPECT_EQ(store->cachedValueCountForTesting(), 1u);
}

} // namespace
} // namespace zephra
