#pragma once

// The native view tree as JSON, for --dump-views: for each view its tag (null for a view the
// engine did not tag), its class, its frame in window coordinates as [x, y, width, height], and
// its subviews in drawing order.
//
// Threading: main queue (views are read).

#include "dynamic/dynamic.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace zephra {

dynamic dumpViewTree(const View& view);

// Writes the tree's JSON to path; an error message when that fails.
std::optional<std::string> writeViewDump(const View& view, const std::string& path);

} // namespace zephra
