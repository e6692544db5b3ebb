// The application's Info.json, and the folders its bundle identifier names. The input is the file.
// Whatever it holds, an identifier read from it is not empty, and both the key-value store's
// folder and the preferences file it leads to are one folder inside their parent: no separator, no
// NUL (which would cut the path short), and neither "." nor "..".

#include "platform/foundation/Preferences.h"
#include "storage/StorageLocation.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

const fs::path& scratchFolder()
{
    static const fs::path folder = [] {
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string pattern = base + "/zephra-info-json-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()), "cannot make a scratch folder");
        return fs::path(pattern);
    }();
    return folder;
}

// Checks that path is parent, then one folder's name, then after.
void checkOneFolder(std::string_view path, std::string_view parent, std::string_view after)
{
    FUZZ_CHECK(path.starts_with(parent) && path.size() > parent.size() + after.size() && path.ends_with(after),
        "a folder outside its parent");
    std::string_view name = path.substr(parent.size(), path.size() - parent.size() - after.size());
    FUZZ_CHECK(!name.empty() && name.find('/') == std::string_view::npos, "the identifier names no folder, or several");
    FUZZ_CHECK(name.find('\0') == std::string_view::npos, "a folder name holds a NUL, which cuts the path short");
    FUZZ_CHECK(name != "." && name != "..", "the identifier names the parent folder or its parent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = [] {
        ::setenv("XDG_CONFIG_HOME", "/config", 1);
        return true;
    }();
    (void)configured;

    const fs::path folder = scratchFolder();
    {
        std::ofstream file(folder / "Info.json", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(file.good(), "the fuzz target could not write its fixture");
    }
    std::optional<std::string> identifier = zephra::bundleIdentifierInFolder(folder.string());
    if (!identifier)
        return 0;
    FUZZ_CHECK(!identifier->empty(), "an empty bundle identifier was read");

    zephra::StorageLocation location { "/support", "/documents", *identifier };
    checkOneFolder(location.bundleSupportDirectory(), "/support/", "");
    checkOneFolder(zephra::Preferences::fileForBundle(*identifier), "/config/", "/preferences.json");
    return 0;
}
