#pragma once

// Reads an indexed RAM bundle from its file: the start-up code once, then modules on demand.
// Layout, every integer 32-bit little-endian:
//   0             magic
//   4             N, the number of entries in the module table
//   8             S, the size of the start-up code including its terminating zero byte
//   12            N entries (offset from the end of the table, length L including a zero byte;
//                 L = 0 means no such module)
//   12 + 8N       the start-up code, then its zero byte
//   12 + 8N + o   each module's code, then its zero byte
// Every size and offset in the file is untrusted: a read that the file cannot satisfy throws
// "Unexpected end of RAM Bundle file" before anything is allocated for it.
//
// Threading: used on the JavaScript thread only; no lock.

#include "ZephraCommon/cxxzephra/JSBigString.h"
#include "ZephraCommon/cxxzephra/JSModulesUnbundle.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephra {

class JSIndexedRAMBundle final : public JSModulesUnbundle {
public:
    using Factory = std::function<std::unique_ptr<JSModulesUnbundle>(const std::string& path)>;
    // Makes a JSIndexedRAMBundle for each path; what the bridge gives the bundle registry.
    static Factory factory();

    // Reads the header, the table and the start-up code. Throws RAMBundleError.
    explicit JSIndexedRAMBundle(const std::string& path);

    // The start-up code; may be taken once (a second call is a programming error and ends the process).
    std::unique_ptr<const JSBigString> takeStartupCode();
    // The module "<id>.js". Throws RAMBundleError for an id without an entry and for a read past
    // the end of the file.
    Module moduleForId(uint32_t moduleId) override;

private:
    struct TableEntry {
        uint32_t offset;
        uint32_t length;
    };

    // Reads count bytes at position, after checking that the file holds them.
    void read(char* destination, uint64_t count, uint64_t position);

    std::ifstream m_bundle;
    uint64_t m_fileSize = 0;
    std::vector<TableEntry> m_table;
    uint64_t m_baseOffset = 0;
    std::unique_ptr<JSBigBufferString> m_startupCode;
};

} // namespace zephra
