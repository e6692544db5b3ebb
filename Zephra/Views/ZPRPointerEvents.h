#pragma once

#include <cstdint>

namespace zephra {

// Which of a view and its subviews may be the target of touches. Values outside these four are
// treated as Auto (with an error in the log).
enum class ZPRPointerEvents : int64_t { Auto = 0, None = 1, BoxNone = 2, BoxOnly = 3 };

} // namespace zephra
