#pragma once

// A range of an attributed string in UTF-16 code units: the indices the script uses.

#include <algorithm>
#include <cstddef>

namespace zephra {

struct TextRange {
    size_t location = 0;
    size_t length = 0;

    size_t end() const { return location + length; }
    bool empty() const { return length == 0; }
    bool contains(size_t index) const { return index >= location && index < end(); }
    // Whether the two ranges share at least one code unit.
    bool intersects(const TextRange& other) const
    {
        return std::max(location, other.location) < std::min(end(), other.end());
    }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

} // namespace zephra
