#pragma once

// Root tags: the tags of root views, allocated natively from one process-wide counter so that two
// roots (or two bridges) never share one. They run 1, 11, 21, ... and are never reused; every other
// tag is chosen by the script.
//
// Threading: any thread.

#include <cstdint>

namespace zephra {

// The next root tag: (counter before the increment) x 10 + 1.
int64_t ZPRAllocateRootTag();

// True when the tag is one ZPRAllocateRootTag can give: its value modulo 10 is 1.
constexpr bool ZPRIsRootTag(int64_t tag)
{
    return tag % 10 == 1;
}

} // namespace zephra
