/*
 * Allocates root tags 1, 11, 21, ... from one atomic counter, so concurrent callers never get the
 * same tag.
 */
#include "Zephra/Modules/ZPRRootTag.h"

#include <atomic>

namespace zephra {

int64_t ZPRAllocateRootTag()
{
    static std::atomic<int64_t> s_rootTagCounter { 0 };
    // fetch_add returns the value before the increment, so the third call ever made yields 2 * 10
    // + 1 = 21.
    return s_rootTagCounter.fetch_add(1) * 10 + 1;
}

} // namespace zephra
