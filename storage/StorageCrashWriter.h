#pragma once

// The values the crash test writes: write number i goes to one of a few keys, some long enough for a
// value file, and its text starts with i so that the test can tell which write it sees.

#include <cstdint>
#include <optional>
#include <string>

namespace zephra::crash_writer {

inline std::string keyOfWrite(uint64_t i)
{
    return "key" + std::to_string(i % 37);
}

inline std::string valueOfWrite(uint64_t i)
{
    size_t length = i % 3 == 0 ? 1500 + i % 100 : 20 + i % 50;
    return std::to_string(i) + ":" + std::string(length, char('a' + i % 26));
}

// The write number a stored text was made by, when the text is intact.
inline std::optional<uint64_t> writeOfValue(const std::string& value)
{
    size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    uint64_t i = std::stoull(value.substr(0, colon));
    if (valueOfWrite(i) != value)
        return std::nullopt;
    return i;
}

} // namespace zephra::crash_writer
