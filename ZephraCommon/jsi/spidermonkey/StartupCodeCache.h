#pragma once

// The compiled start-up code of a prepared script: the same program encoded again once a start is
// over, with the functions that ran during it compiled, so that later starts neither parse nor
// compile them (a prepared script keeps inner functions lazy, and every start would otherwise
// compile the ones it calls from the source text). Kept in the user's cache folder, one file per
// prepared script, named by the digest of that script's stencil; like the prepared script, it is
// valid for the engine build that made it alone. A missing, stale or damaged file is ignored (the
// prepared script runs as it is) and written anew after that start.
//
// Layout, all integers little-endian:
//   8 bytes   magic "ZPRSUC\r\n"
//   8 bytes   digest of the stencil of the prepared script it stands for
//   rest      a whole prepared script (SpiderMonkeyPreparedScript.h); 16 bytes in, so that its
//             stencil keeps the alignment the engine's decoder wants

#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zephra::jsi {

// The file for the prepared script whose stencil has the given digest, in folder.
std::string startupCodePath(const std::string& folder, uint64_t preparedDigest);
// The default folder: "startup-code" in the runtime's cache folder; empty when there is none.
std::string defaultStartupCodeFolder();

// How many files of start-up code a folder keeps: each new version of a bundle leaves its
// predecessor's file behind, and several applications may share the folder.
inline constexpr size_t kStartupCodeFilesKept = 8;
// Removes the least recently written files of start-up code from folder until at most keep remain;
// other files are left alone. Failures are ignored: the folder is a cache.
void pruneStartupCode(const std::string& folder, size_t keep = kStartupCodeFilesKept);

// A whole file standing for the prepared script whose stencil has preparedDigest.
std::string makeStartupCode(uint64_t preparedDigest, std::string_view preparedScript);

struct StartupCode {
    std::span<const uint8_t> preparedScript; // Within the file's bytes.
    SpiderMonkeyPreparedScript::Header header; // Of preparedScript.
};

// The prepared script a file holds, once the file is known to be whole and made for the prepared
// script whose stencil has preparedDigest (its own header and digest checked as
// SpiderMonkeyPreparedScript::readHeader does); otherwise an empty result with the reason in
// error (a clause: "it is cut short"). Whether its engine build is this one is for the caller to decide. Pure: reads nothing
// outside [data, data + size).
std::optional<StartupCode> parseStartupCode(const uint8_t* data, size_t size, uint64_t preparedDigest, std::string& error);

} // namespace zephra::jsi
