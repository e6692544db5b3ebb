#pragma once

// Gzip compression of request bodies, with zlib loaded by name on first use.
//
// Threading: any thread.

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace zephra {

// body compressed in gzip form (window bits 31, memory level 8, default strategy and level). An
// empty body, or one already starting with the gzip magic bytes 1F 8B, is returned as it is. An
// error when zlib cannot be loaded or fails, never an empty body in place of the real one.
Result<Data> ZPRGzipData(const Data& body);

} // namespace zephra
