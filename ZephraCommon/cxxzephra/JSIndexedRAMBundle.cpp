/*
 * Opens a RAM bundle file and measures it, then reads the header, the module table and the
 * start-up code in the constructor. Later modules are served by id, each with a seek and a read on
 * the same stream. Every read goes through read(), which checks position and count against the
 * size measured at open time. Any size or offset the file cannot back therefore ends in the same
 * RAMBundleError. The start-up code is held until takeStartupCode moves it out, while module code
 * is read from the file again on each moduleForId call.
 */
#include "ZephraCommon/cxxzephra/JSIndexedRAMBundle.h"

#include "ZephraCommon/cxxzephra/BundleHeader.h"

#include <glog/logging.h>

#include <cerrno>
#include <cstring>

namespace zephra {

namespace {

constexpr const char* kUnexpectedEnd = "Unexpected end of RAM Bundle file";

} // namespace

JSIndexedRAMBundle::Factory JSIndexedRAMBundle::factory()
{
    // Each call of the factory opens its own stream on the given path.
    return [](const std::string& path) { return std::make_unique<JSIndexedRAMBundle>(path); };
}

JSIndexedRAMBundle::JSIndexedRAMBundle(const std::string& path)
    : m_bundle(path, std::ios_base::in | std::ios_base::binary)
{
    if (!m_bundle) {
        // The stream keeps no reason; the failed open() left it in errno.
        int reason = errno;
        throw RAMBundleError("Bundle " + path + "cannot be opened: " + std::to_string(m_bundle.rdstate()) + ": " + std::strerror(reason));
    }
    // The size is measured once here, and every later bound check uses it; tellg gives -1 on
    // failure.
    m_bundle.seekg(0, std::ios_base::end);
    std::streamoff end = m_bundle.tellg();
    if (end < 0)
        throw RAMBundleError("Error reading RAM Bundle: " + std::to_string(m_bundle.rdstate()));
    m_fileSize = static_cast<uint64_t>(end);

    uint8_t header[kBundleHeaderSize];
    read(reinterpret_cast<char*>(header), sizeof header, 0);
    uint64_t entryCount = readLittleEndian32(header + 4);
    uint64_t startupSize = readLittleEndian32(header + 8);

    // In 64 bits none of these sums can wrap: each is at most 12 + 8 * (2^32 - 1) + 2^32.
    // Sizes are checked against the file before anything is allocated for them.
    if (entryCount * 8 > m_fileSize)
        throw RAMBundleError(kUnexpectedEnd);
    std::vector<uint8_t> table(entryCount * 8);
    read(reinterpret_cast<char*>(table.data()), table.size(), kBundleHeaderSize);
    m_table.reserve(entryCount);
    for (uint64_t index = 0; index < entryCount; ++index)
        m_table.push_back({ readLittleEndian32(&table[index * 8]), readLittleEndian32(&table[index * 8 + 4]) });
    // Module offsets count from the end of the table: with N = 3 the table ends, and code starts,
    // at 12 + 3 * 8 = 36.
    m_baseOffset = kBundleHeaderSize + entryCount * 8;

    // The size counts the terminating zero byte, so a size of 0 cannot be a bundle.
    if (startupSize == 0)
        throw RAMBundleError(kUnexpectedEnd);
    if (startupSize - 1 > m_fileSize)
        throw RAMBundleError(kUnexpectedEnd);
    m_startupCode = std::make_unique<JSBigBufferString>(startupSize - 1);
    read(m_startupCode->mutableData(), startupSize - 1, m_baseOffset);
}

std::unique_ptr<const JSBigString> JSIndexedRAMBundle::takeStartupCode()
{
    // The move below leaves m_startupCode empty, so a second call fails this CHECK and ends the
    // process.
    CHECK(m_startupCode) << "startup code for a RAM Bundle can only be retrieved once";
    return std::move(m_startupCode);
}

JSModulesUnbundle::Module JSIndexedRAMBundle::moduleForId(uint32_t moduleId)
{
    // The name is built before the id is validated, but it is only returned on success.
    Module module { std::to_string(moduleId) + ".js", {} };
    if (moduleId >= m_table.size() || m_table[moduleId].length == 0)
        throw RAMBundleError("Error loading module" + std::to_string(moduleId) + "from RAM Bundle");
    const TableEntry& entry = m_table[moduleId];
    // Cannot wrap, because a zero length was refused above; an entry with L = 7 gives 6 code
    // bytes.
    uint64_t length = entry.length - 1;
    // Checked before resize, so a huge length from the file is refused without allocating.
    if (length > m_fileSize)
        throw RAMBundleError(kUnexpectedEnd);
    module.code.resize(length);
    // The position is a 64-bit sum, so a large offset cannot wrap to a small one.
    read(module.code.data(), length, m_baseOffset + entry.offset);
    return module;
}

void JSIndexedRAMBundle::read(char* destination, uint64_t count, uint64_t position)
{
    // Position is tested first so m_fileSize - position cannot wrap: a 62-byte file refuses count
    // 10 at position 60, since 10 > 2.
    if (position > m_fileSize || count > m_fileSize - position)
        throw RAMBundleError(kUnexpectedEnd);
    // A failed earlier read leaves eof or fail set, and seekg does nothing on a failed stream, so
    // the flags are reset first.
    m_bundle.clear();
    m_bundle.seekg(static_cast<std::streamoff>(position));
    m_bundle.read(destination, static_cast<std::streamsize>(count));
    if (!m_bundle) {
        // eof here means the file gave fewer bytes than were measured at open time.
        if (m_bundle.eof())
            throw RAMBundleError(kUnexpectedEnd);
        throw RAMBundleError("Error reading RAM Bundle: " + std::to_string(m_bundle.rdstate()));
    }
}

} // namespace zephra
