#pragma once

// Tags as the UI manager's methods receive and log them.
//
// Threading: pure functions; any thread.

#include <cmath>
#include <cstdint>

namespace zephra {

// Tags travel as numbers; a value that is not a finite integer is no tag of any view.
inline int64_t ZPRTagFromScript(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 9007199254740992.0)
        return 0;
    return static_cast<int64_t>(value);
}

// A tag for "%lld".
inline long long ZPRPrintableTag(int64_t tag)
{
    return static_cast<long long>(tag);
}

} // namespace zephra
