/*
 * Looks up the spoken description for an accessibility role or state key in a table built once. On
 * the first call to ZPRAccessibilityDescription, a strings file is looked for beside the running
 * executable, found through /proc/self/exe. The built-in English table is used instead when that
 * path cannot be resolved, the file cannot be opened, or it yields no entry. ZPRReadStringsFile
 * parses that file line by line with readQuoted, and later lookups only read the cached table.
 */
#include "Zephra/Views/ZPRAccessibilityDescriptions.h"

#include "platform/log/SystemLog.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zephra {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

Table builtInTable()
{
    return {
        { "alert", "alert" },
        { "checkbox", "checkbox" },
        { "combobox", "combo box" },
        { "menu", "menu" },
        { "menubar", "menu bar" },
        { "menuitem", "menu item" },
        { "progressbar", "progress bar" },
        { "radio", "radio button" },
        { "radiogroup", "radio group" },
        { "scrollbar", "scroll bar" },
        { "spinbutton", "spin button" },
        { "switch", "switch" },
        { "tab", "tab" },
        { "tablist", "tab list" },
        { "timer", "timer" },
        { "toolbar", "tool bar" },
        { "checked", "checked" },
        { "unchecked", "not checked" },
        { "busy", "busy" },
        { "expanded", "expanded" },
        { "collapsed", "collapsed" },
        { "mixed", "mixed" },
    };
}

std::string resourcePath()
{
    std::error_code error;
    // With an error_code, read_symlink reports failure through error instead of throwing. The
    // empty path returned then makes ZPRReadStringsFile answer none, so the built-in table is
    // used.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (executable.parent_path() / "AccessibilityResources.bundle" / "Localizable.strings").string();
}

const Table& descriptions()
{
    // A function-local static is initialised once even when first calls race, so the file is read
    // and the log line written at most once per process.
    static const Table table = [] {
        if (std::optional<Table> loaded = ZPRReadStringsFile(resourcePath()))
            return *loaded;
        writeSystemLog("com.zephra.log", "native", SystemLogType::Info, "Cannot load localized accessibility strings.");
        return builtInTable();
    }();
    return table;
}

// Reads a quoted string at position i (just past the opening quote); answers false on a bad one.
bool readQuoted(const std::string& text, size_t& i, std::string& out)
{
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        // A backslash takes the next character literally, except n, which becomes a newline. A
        // backslash that ends the line is appended as itself, and the string then fails for lack
        // of a closing quote.
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next;
            continue;
        }
        out += c;
    }
    return false;
}

} // namespace

std::optional<Table> ZPRReadStringsFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    Table table;
    std::string line;
    while (std::getline(file, line)) {
        // Lines without any quote are skipped, and text before the first quote is ignored.
        size_t i = line.find('"');
        if (i == std::string::npos)
            continue;
        std::string key, value;
        ++i;
        if (!readQuoted(line, i, key))
            continue;
        // The value opens at the first quote after an equals sign that follows the key, so in
        // "tab" = "tab"; the trailing semicolon and anything after the closing quote are ignored.
        size_t equals = line.find('=', i);
        size_t open = equals == std::string::npos ? std::string::npos : line.find('"', equals);
        if (open == std::string::npos)
            continue;
        i = open + 1;
        if (!readQuoted(line, i, value))
            continue;
        // emplace keeps the first entry for a repeated key.
        table.emplace(std::move(key), std::move(value));
    }
    // An empty table counts as a failed read, so the caller falls back to the built-in table
    // rather than answering none for every key.
    if (table.empty())
        return std::nullopt;
    return table;
}

std::optional<std::string> ZPRAccessibilityDescription(std::string_view key)
{
    const Table& table = descriptions();
    // The std::less<> comparator lets find take the string_view directly, without building a
    // std::string.
    auto it = table.find(key);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

} // namespace zephra
