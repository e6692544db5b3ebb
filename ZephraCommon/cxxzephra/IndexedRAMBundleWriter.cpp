/*
 * Writes an indexed RAM bundle. A twelve-byte header holds the magic, the entry count and the
 * start-up code's length plus one. After it comes a table of offset/length word pairs indexed by
 * module id, then the start-up code and every module, each followed by a NUL byte. Any id missing
 * from the map keeps a pair of zero words.
 */
#include "ZephraCommon/cxxzephra/IndexedRAMBundleWriter.h"

#include "ZephraCommon/cxxzephra/BundleHeader.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace zephra {

namespace {

void appendLittleEndian32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t checked32(uint64_t value)
{
    if (value > std::numeric_limits<uint32_t>::max())
        throw std::length_error("The code is too large for a RAM bundle (offsets are 32-bit)");
    return static_cast<uint32_t>(value);
}

} // namespace

std::string makeIndexedRAMBundle(std::string_view startupCode, const std::map<uint32_t, std::string>& modules)
{
    // The count is the highest id plus one, so ids {0, 5} give six entries, four of them zero.
    uint64_t entryCount = modules.empty() ? 0 : uint64_t(modules.rbegin()->first) + 1;
    if (entryCount > uint64_t(kMaximumRAMBundleModuleId) + 1)
        throw std::length_error("Module id " + std::to_string(modules.rbegin()->first)
            + " is above the highest a RAM bundle may hold (" + std::to_string(kMaximumRAMBundleModuleId) + ")");

    // Offsets count from the end of the table; the start-up code comes first.
    std::vector<uint32_t> table(entryCount * 2, 0);
    // The NUL byte is counted in each length. For example, start-up code "ab" puts module 0 at
    // offset 3; if module 0 is "xyz", its entry is (3, 4) and the next module begins at 7.
    uint64_t offset = uint64_t(startupCode.size()) + 1;
    for (const auto& [id, code] : modules) {
        table[id * 2] = checked32(offset);
        table[id * 2 + 1] = checked32(uint64_t(code.size()) + 1);
        offset += code.size() + 1;
    }
    // The final end offset must also fit in 32 bits, even though it is never written.
    checked32(offset);

    std::string bundle;
    // The reservation equals the bundle's exact final size: the header, 4 bytes per table word,
    // and all the code with its NUL bytes.
    bundle.reserve(kBundleHeaderSize + table.size() * 4 + offset);
    appendLittleEndian32(bundle, kRAMBundleMagic);
    appendLittleEndian32(bundle, static_cast<uint32_t>(entryCount));
    appendLittleEndian32(bundle, checked32(uint64_t(startupCode.size()) + 1));
    for (uint32_t word : table)
        appendLittleEndian32(bundle, word);
    bundle.append(startupCode);
    bundle.push_back('\0');
    for (const auto& [id, code] : modules) {
        bundle.append(code);
        bundle.push_back('\0');
    }
    return bundle;
}

} // namespace zephra
