#pragma once

// Moves a store kept where older versions kept it to where it lives now, once per process before
// the store is first used, in two steps: documents/"QVXAsyncLocalStorage_V1" to
// documents/"ZPRAsyncLocalStorage_V1", removing the source; then documents/"ZPRAsyncLocalStorage_V1"
// to the current folder, keeping the source.
//
// A step runs only when its source is a folder. When the target exists, the manifests'
// modification times decide: a newer target wins (a removing step still removes the source);
// otherwise a removing step replaces the target by the source and removes the source, and a keeping
// step changes nothing. A missing target receives a copy of the source.
//
// Nothing is deleted before its replacement is safe: the source is copied to a scratch folder
// beside the target and flushed, then renamed into place (an older target is moved away first and
// removed after), and the source is removed only after all that succeeded. Failures are logged as
// warnings and leave both folders usable.
//
// Threading: any thread; the caller runs it before anything else touches these folders.

#include "storage/StorageLocation.h"

#include <string>

namespace zephra {

enum class MigrationSource { Remove,
    Keep };

// One step from source to target; the target's missing parent folders are made.
void migrateStorageDirectory(const std::string& source, const std::string& target, MigrationSource sourceFate);

// Both steps, for the store of location.
void migrateStorage(const StorageLocation& location);

} // namespace zephra
