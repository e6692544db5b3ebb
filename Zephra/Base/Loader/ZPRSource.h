#pragma once

// A loaded script: where it came from, its bytes (or only its 12-byte header when the file is
// read later, as for RAM bundles), and its full length.
//
// Threading: immutable; any thread.

#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <memory>

namespace zephra {

// filesChangedCount of a script that did not come from a development server.
inline constexpr int64_t ZPRSourceFilesChangedCountNotFromServer = -2;

class ZPRSource {
public:
    ZPRSource(URL url, Data data, uint64_t length, int64_t filesChangedCount)
        : m_url(std::move(url))
        , m_data(std::move(data))
        , m_length(length)
        , m_filesChangedCount(filesChangedCount)
    {
    }

    const URL& url() const { return m_url; }
    const Data& data() const { return m_data; }
    // The whole script's length, also when data() holds only its header.
    uint64_t length() const { return m_length; }
    int64_t filesChangedCount() const { return m_filesChangedCount; }

private:
    URL m_url;
    Data m_data;
    uint64_t m_length;
    int64_t m_filesChangedCount;
};

// A source not from a development server. The units of a bytecode bundle are read as 32-bit words,
// so a bytecode bundle whose bytes are not 4-byte aligned is copied to storage that is.
std::shared_ptr<const ZPRSource> ZPRMakeSource(URL url, Data data, uint64_t length);

} // namespace zephra
