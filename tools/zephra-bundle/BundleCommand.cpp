/*
 * Implements zephra-bundle's two modes behind runBundleCommand, which dispatches on the first
 * argument. The ram mode reads a startup script and a folder of <id>.js modules into a map sorted
 * by id, and passes them to makeIndexedRAMBundle. The bytecode mode runs one script through the
 * caller's preparer and passes the single unit to makeBytecodeBundle. Either way the bytes go to a
 * .partial file that is then renamed onto the output. Usage mistakes return status 2 directly.
 * Read, write and preparer failures are thrown, and runBundleCommand turns them into one message
 * line and status 1.
 */
#include "tools/zephra-bundle/BundleCommand.h"

#include "ZephraCommon/cxxzephra/BytecodeBundle.h"
#include "ZephraCommon/cxxzephra/IndexedRAMBundleWriter.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace zephra {

namespace {

// The status for inputs that could not be read or bundled.
constexpr int kFailed = 1;
// The status for a malformed command line.
constexpr int kUsage = 2;

constexpr const char* kUsageText = "usage: zephra-bundle ram --startup START.js --modules DIR OUT.jsbundle\n"
                                   "       zephra-bundle bytecode IN.js OUT.jsbundle\n";

// A failure with the message to print.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Thrown errors end up in runBundleCommand's catch, which prints the message and returns
    // kFailed.
    if (!in)
        throw CommandError("cannot open " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    // bad() after the copy means the read itself failed, not merely that the stream reached its
    // end.
    if (in.bad())
        throw CommandError("cannot read " + path.string());
    // Calling str() on an rvalue stream moves its buffer out instead of copying the file's bytes.
    return std::move(text).str();
}

void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::path temporary = path;
    // For example, out.jsbundle is first written as out.jsbundle.partial.
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // close() flushes, and a failed flush sets the stream's failbit, so the check below covers
        // the whole write.
        out.close();
        // The partial file is removed, so a failed write leaves nothing behind at either name.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw CommandError("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    // The finished file appears at path only through this rename, so the output name never holds a
    // half-written bundle.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // This reuses error and ignores whether the removal succeeds; the message names the output
        // rather than the temporary file.
        std::filesystem::remove(temporary, error);
        throw CommandError("cannot write " + path.string());
    }
}

// "12.js" gives 12; anything else (other names, leading zeros, ids too large) gives nothing.
std::optional<uint32_t> moduleIdFromFileName(const std::string& name)
{
    constexpr std::string_view extension = ".js";
    // A name must be longer than ".js", so ".js" alone is refused.
    if (name.size() <= extension.size() || !name.ends_with(extension))
        return std::nullopt;
    std::string_view digits(name.data(), name.size() - extension.size());
    // Refusing leading zeros gives each id exactly one file name, so "7.js" and "07.js" cannot
    // both claim id 7; "0.js" is still accepted.
    if (digits.size() > 1 && digits.front() == '0')
        return std::nullopt;
    uint32_t id = 0;
    // from_chars takes no sign and reports values above UINT32_MAX as an error. For example,
    // "4294967296.js" is refused, and "12a.js" stops at 'a' and fails the end check.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return id;
}

std::map<uint32_t, std::string> readModules(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        throw CommandError("cannot read the module folder " + folder.string() + ": " + error.message());
    std::map<uint32_t, std::string> modules;
    // Every entry must be a module file; a subfolder or any other name aborts the whole command.
    // Directory order does not matter, because the map sorts the modules by id.
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        std::optional<uint32_t> id = moduleIdFromFileName(name);
        if (!id || !entry.is_regular_file())
            throw CommandError("module folder entry " + entry.path().string()
                + " is not a file named <id>.js with a decimal module id");
        modules.emplace(*id, readFile(entry.path()));
    }
    return modules;
}

int runRAM(const std::vector<std::string>& arguments, std::ostream& errors)
{
    std::string startup, modulesFolder, output;
    // Scanning starts after the mode word. A repeated --startup or --modules keeps the last value.
    // An option given last with no value fails the size check and lands in the error branch,
    // because it starts with "--".
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if ((argument == "--startup" || argument == "--modules") && i + 1 < arguments.size())
            (argument == "--startup" ? startup : modulesFolder) = arguments[++i];
        else if (!argument.starts_with("--") && output.empty())
            output = argument;
        else {
            errors << "zephra-bundle: unexpected argument " << argument << "\n"
                   << kUsageText;
            return kUsage;
        }
    }
    // A second positional argument was already refused above, so this only needs to catch missing
    // pieces.
    if (startup.empty() || modulesFolder.empty() || output.empty()) {
        errors << "zephra-bundle: ram needs --startup, --modules and an output file\n"
               << kUsageText;
        return kUsage;
    }
    // The startup file is read before the modules, and the write comes last, so any read failure
    // throws before an output is created.
    std::string startupCode = readFile(startup);
    std::map<uint32_t, std::string> modules = readModules(modulesFolder);
    writeFileAtomically(output, makeIndexedRAMBundle(startupCode, modules));
    return 0;
}

int runBytecode(const std::vector<std::string>& arguments, std::ostream& errors, const ScriptPreparer& preparer)
{
    // Exactly mode, input and output. For example, "bytecode --x out.jsbundle" is a usage error.
    if (arguments.size() != 3 || arguments[1].starts_with("--") || arguments[2].starts_with("--")) {
        errors << "zephra-bundle: bytecode needs an input and an output file\n"
               << kUsageText;
        return kUsage;
    }
    // An empty preparer is a failure of this build, not a usage error, so it returns 1 rather than
    // 2.
    if (!preparer) {
        errors << "zephra-bundle: bytecode bundles are not available in this build: the script runtime "
                  "cannot prepare scripts yet\n";
        return kFailed;
    }
    const std::string& input = arguments[1];
    // The input path is given as the script's source URL, so the preparer's error messages name
    // the file.
    std::string unit = preparer(readFile(input), input);
    writeFileAtomically(arguments[2], makeBytecodeBundle({ unit }));
    return 0;
}

} // namespace

int runBundleCommand(const std::vector<std::string>& arguments, std::ostream& errors, const ScriptPreparer& preparer)
{
    if (arguments.empty()) {
        errors << kUsageText;
        return kUsage;
    }
    // Exceptions thrown by a mode, the bundle writers or the preparer all become a single message
    // line here.
    try {
        if (arguments[0] == "ram")
            return runRAM(arguments, errors);
        if (arguments[0] == "bytecode")
            return runBytecode(arguments, errors, preparer);
    } catch (const std::exception& error) {
        errors << "zephra-bundle: " << error.what() << "\n";
        return kFailed;
    }
    // This is reached only when the first argument names neither mode.
    errors << "zephra-bundle: unknown mode " << arguments[0] << "\n"
           << kUsageText;
    return kUsage;
}

} // namespace zephra
