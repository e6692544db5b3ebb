#pragma once

// File-system steps of the key-value store that must survive a crash: folders private to the user
// whose creation is itself on disk, folders flushed after entries change, whole-folder copies that
// are on disk before they are used, and the removal of what an interrupted step left behind.
//
// Threading: any thread; callers keep one store's folders to one thread at a time.

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>

namespace zephra {

// Creates the folder and any missing parents, each readable by its owner only (0700), flushing the
// parent of each folder made so that the new entry is on disk. An existing folder is left as it is.
Result<void> ensurePrivateDirectory(const std::string& path);

// Flushes a folder, so that entries added, renamed or removed in it are on disk.
Result<void> syncDirectory(const std::string& path);

// A name beside path that no other entry has: "<path><marker>XXXXXX". Nothing is created.
std::string uniqueSiblingName(const std::string& path, std::string_view marker);

// Removes every entry beside path whose name is path's name followed by marker (the leftovers of
// steps named with uniqueSiblingName); how many went.
size_t removeLeftoverSiblings(const std::string& path, std::string_view marker);

// Copies the folder source, with everything in it, to target (which must not exist), every file
// and folder flushed to disk. Files get mode 0600 and folders 0700. On failure target may hold part
// of the copy; callers copy to a scratch name and rename it into place.
Result<void> copyDirectoryDurably(const std::string& source, const std::string& target);

} // namespace zephra
