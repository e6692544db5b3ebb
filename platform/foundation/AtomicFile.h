#pragma once

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>

namespace zephra {

// Replaces the file at path with bytes so that, whatever happens (a crash, a kill, a power loss
// on a journaling file system), the file holds either its old content or the new one, never a
// mix: the bytes go to a temporary file in the same folder, which is flushed to disk, renamed over
// path, and the folder flushed so the rename itself is durable. The folder must exist. The file is
// created readable and writable by its owner only.
//
// A temporary file can be left behind when the process dies mid-write; it is named
// "<file name>.tmp-<6 random characters>", and never read.
//
// Threading: any thread; two writers of the same path at once leave one of the two contents.
Result<void> writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace zephra
