// The key-value store as it finds its folder on disk. The input is the manifest's bytes and, after
// the first NUL byte, the bytes of the value file of each key the manifest keeps in a file (the
// first few of them; the others have no file). Whatever the files hold, the store opens (an
// unreadable manifest is moved aside and the store starts empty), lists exactly the keys the
// manifest names with a text or null, answers each with its text or an error, and what its commit
// writes reads back the same in a new store.

#include "Zephra/Base/Logging/ZPRLog.h"
#include "storage/KeyValueStore.h"
#include "storage/StorageText.h"
#include "tests/fuzz/FuzzCheck.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using zephra::dynamic;
using zephra::KeyValueStore;

// How many value files one input may write.
constexpr size_t kMaximumValueFiles = 4;

// A private scratch folder for the whole run, in memory when the machine offers a tmpfs.
const fs::path& scratchRoot()
{
    static const fs::path root = [] {
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string pattern = base + "/zephra-kv-manifest-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return root;
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(file.good(), "the fuzz target could not write its fixture");
}

// Key to the answer multiGet gave: the text, or none (no value, or an error).
std::map<std::string, std::optional<std::string>> readAll(KeyValueStore& store, dynamic* errors = nullptr)
{
    KeyValueStore::Answer keys = store.getAllKeys();
    FUZZ_CHECK(keys.errors.isNull(), "listing the keys of an opened store failed");
    KeyValueStore::Answer answer = store.multiGet(keys.value);
    FUZZ_CHECK(answer.value.isArray() && answer.value.size() == keys.value.size(), "multiGet answered another number of keys");
    std::map<std::string, std::optional<std::string>> values;
    for (const dynamic& pair : answer.value.getArray()) {
        FUZZ_CHECK(pair.isArray() && pair.size() == 2 && pair[0].isString(), "multiGet answered something other than [key, value]");
        values[pair[0].getString()] = pair[1].isString() ? std::optional<std::string>(pair[1].getString()) : std::nullopt;
    }
    if (errors)
        *errors = answer.errors;
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zephra::NotificationCenter center;
    static const bool quiet = [] {
        // Formatting still runs; only the writing is left out.
        zephra::ZPRSetLogFunction([](auto, auto, const auto&, auto, const std::string&) {});
        return true;
    }();
    (void)quiet;

    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string_view manifestBytes = input.substr(0, split);
    std::string_view valueBytes = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    // A fresh folder: the store's own, and beside it what the store keeps of an unparsable manifest.
    const fs::path root = scratchRoot();
    std::error_code code;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        fs::remove_all(entry.path(), code);
    const fs::path folder = root / "store";
    fs::create_directory(folder);
    writeFile(folder / "manifest.json", manifestBytes);

    // What the store should find: the members that are texts or null.
    std::map<std::string, std::optional<std::string>> members;
    nlohmann::json manifest = nlohmann::json::parse(manifestBytes, nullptr, false);
    if (manifest.is_object()) {
        for (auto it = manifest.begin(); it != manifest.end(); ++it) {
            if (it->is_string())
                members[it.key()] = it->get<std::string>();
            else if (it->is_null())
                members[it.key()] = std::nullopt;
        }
    }
    std::set<std::string> withFiles;
    for (const auto& [key, text] : members) {
        if (!text && withFiles.size() < kMaximumValueFiles) {
            writeFile(folder / zephra::md5Hex(key), valueBytes);
            withFiles.insert(key);
        }
    }
    const bool valueIsText = zephra::detectEncoding(valueBytes).kind == zephra::DetectedEncoding::Kind::UTF8;

    std::map<std::string, std::optional<std::string>> kept;
    {
        KeyValueStore store(folder.string(), center);
        KeyValueStore::Answer keys = store.getAllKeys();
        FUZZ_CHECK(keys.errors.isNull(), "a manifest the store could read did not open");
        FUZZ_CHECK(keys.value.size() == members.size(), "the store lists another number of keys than the manifest names");
        dynamic errors;
        std::map<std::string, std::optional<std::string>> values = readAll(store, &errors);
        size_t expectedErrors = 0;
        for (const auto& [key, text] : members) {
            auto value = values.find(key);
            FUZZ_CHECK(value != values.end(), "a key of the manifest was not listed");
            if (key.empty()) {
                // The store writes no empty key, and refuses to read one back.
                FUZZ_CHECK(!value->second, "an empty key gave a value");
                ++expectedErrors;
                kept[key] = std::nullopt;
            } else if (text) {
                FUZZ_CHECK(value->second == text, "an inline text was read back changed");
                kept[key] = text;
            } else if (!withFiles.count(key)) {
                FUZZ_CHECK(!value->second, "a key whose value file is missing has a value");
            } else if (valueIsText) {
                FUZZ_CHECK(value->second == std::string(valueBytes), "a value file's text was read back changed");
                kept[key] = value->second;
            } else {
                FUZZ_CHECK(!value->second, "a value file that is not UTF-8 text gave a value");
                ++expectedErrors;
                kept[key] = std::nullopt;
            }
        }
        size_t errorCount = errors.isNull() ? 0 : errors.size();
        FUZZ_CHECK(errorCount == expectedErrors, "multiGet reported another number of errors than it had unreadable files");

        // One more key, its text inline or in a file by its length, then the manifest is written.
        if (valueIsText) {
            dynamic set = store.multiSet(dynamic::array(dynamic::array("fuzz: added", std::string(valueBytes))));
            FUZZ_CHECK(set.isNull(), "storing a text failed");
            kept["fuzz: added"] = std::string(valueBytes);
        }
        FUZZ_CHECK(store.commit().isNull(), "the commit failed");
    }

    // A new store reads what the commit wrote.
    KeyValueStore again(folder.string(), center);
    std::map<std::string, std::optional<std::string>> reread = readAll(again);
    FUZZ_CHECK(reread.size() == kept.size(), "the committed store lists another number of keys");
    for (const auto& [key, text] : kept) {
        auto value = reread.find(key);
        FUZZ_CHECK(value != reread.end(), "a key was lost by the commit");
        FUZZ_CHECK(value->second == text, "a value changed across the commit");
    }
    return 0;
}
