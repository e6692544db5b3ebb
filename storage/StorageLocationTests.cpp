/*
 * Tests StorageLocation: reading CFBundleIdentifier from an Info.json in a scratch folder, turning
 * identifiers into one folder name, and resolving the support and documents folders from HOME, the
 * XDG variables and user-dirs.dirs. The environment tests change process-wide variables through
 * ScopedEnvironment, which restores each one when its case ends, so no case leaks settings into
 * the next or into other tests.
 */
#include "storage/StorageLocation.h"

#include "storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace zephra {
namespace {

using namespace testing_support;

TEST(StorageLocation, BundleIdentifierFromInfoJson)
{
    static const struct {
        const char* name;
        // Each case gets its own ScratchFolder, so a file written for one case is never seen by
        // the next.
        std::optional<std::string> info; // None: no Info.json.
        std::optional<std::string> identifier;
    } cases[] = {
        { "named", R"({"CFBundleIdentifier":"com.example.app","CFBundleName":"x"})", "com.example.app" },
        { "noFile", std::nullopt, std::nullopt },
        { "noKey", R"({"CFBundleName":"x"})", std::nullopt },
        { "emptyIdentifier", R"({"CFBundleIdentifier":""})", std::nullopt },
        { "notText", R"({"CFBundleIdentifier":7})", std::nullopt },
        { "malformed", R"({"CFBundleIdentifier":)", std::nullopt },
    };
    // SCOPED_TRACE adds the case name to any failure reported inside the loop body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        if (c.info)
            writeWholeFile(scratch / "Info.json", *c.info);
        EXPECT_EQ(bundleIdentifierInFolder(scratch.path().string()), c.identifier);
    }
}

// Sets environment variables for the life of the object, restoring them after.
class ScopedEnvironment {
public:
    void set(const char* name, std::optional<std::string> value)
    {
        // Only the first set of a name saves its value, so the destructor restores what was there
        // before the object existed, not an intermediate value.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            // An empty optional records that the variable was unset, and the destructor then
            // unsets it again.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restores every saved variable, including ones set several times, each to its value from
        // before the first set.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(StorageLocation, BundleIdentifierNamesOneFolder)
{
    static const struct {
        std::string identifier;
        const char* folder;
    } cases[] = {
        { "com.example.app", "/support/com.example.app" },
        { "../escape/attempt", "/support/.._escape_attempt" },
        { "..", "/support/_" },
        { ".", "/support/_" },
        { std::string("..\0/x", 5), "/support/..__x" },
    };
    // The fifth case is built with an explicit length of 5 so that it keeps its embedded NUL:
    // "..", NUL, "/", "x" becomes "..__x".
    for (const auto& c : cases) {
        StorageLocation location { "/support", "/documents", c.identifier };
        EXPECT_EQ(location.bundleSupportDirectory(), c.folder);
    }
}

TEST(StorageLocation, FoldersFromTheEnvironment)
{
    static const struct {
        const char* name;
        std::optional<std::string> dataHome;
        std::optional<std::string> documentsVariable;
        std::optional<std::string> userDirs; // The content of user-dirs.dirs.
        const char* applicationSupport; // Relative to HOME when not absolute.
        const char* documents;
    } cases[] = {
        { "defaults", std::nullopt, std::nullopt, std::nullopt, ".local/share", "Documents" },
        { "dataHome", "/srv/data", std::nullopt, std::nullopt, "/srv/data", "Documents" },
        { "relativeDataHomeIgnored", "data", std::nullopt, std::nullopt, ".local/share", "Documents" },
        { "documentsVariable", std::nullopt, "/srv/docs", std::nullopt, ".local/share", "/srv/docs" },
        { "userDirs", std::nullopt, std::nullopt, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
            ".local/share", "Papers" },
        { "userDirsAbsolute", std::nullopt, std::nullopt, "XDG_DOCUMENTS_DIR=\"/mnt/papers\"\n", ".local/share", "/mnt/papers" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::string home = scratch / "home";
        ScopedEnvironment environment;
        environment.set("HOME", home);
        // With XDG_CONFIG_HOME unset, user-dirs.dirs is looked up under the scratch HOME, never in
        // the real user's configuration.
        environment.set("XDG_CONFIG_HOME", std::nullopt);
        environment.set("XDG_DATA_HOME", c.dataHome);
        environment.set("XDG_DOCUMENTS_DIR", c.documentsVariable);
        // Without content no file is written, so the documents folder falls back to the variable
        // or ~/Documents.
        if (c.userDirs)
            writeWholeFile(home + "/.config/user-dirs.dirs", *c.userDirs);
        // Expected paths that are not absolute are taken relative to the scratch HOME, as the
        // table's comment says.
        auto resolve = [&](const char* path) { return path[0] == '/' ? std::string(path) : home + "/" + path; };

        StorageLocation location = StorageLocation::standard();
        EXPECT_EQ(location.applicationSupportDirectory, resolve(c.applicationSupport));
        EXPECT_EQ(location.documentsDirectory, resolve(c.documents));
        // The identifier depends on the test executable's Info.json or file name, so only that it
        // is not empty is checked.
        EXPECT_FALSE(location.bundleIdentifier.empty());
        // Checks that the store's folder joins the support folder, the identifier and
        // "ZPRAsyncLocalStorage_V1".
        EXPECT_EQ(location.storageDirectory(), resolve(c.applicationSupport) + "/" + location.bundleIdentifier + "/ZPRAsyncLocalStorage_V1");
    }
}

} // namespace
} // namespace zephra
