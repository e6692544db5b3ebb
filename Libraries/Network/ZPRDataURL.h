#pragma once

// Reading data URLs and base64 text, apart from the request handler that serves "data:" requests
// (so that they can be used, and tried, without the module machinery).
//
// Threading: pure functions; any thread.

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace zephra {

// The content of a data URL's text ("data:[type][;base64],content"), or the error that stops
// reading it.
Result<Data> ZPRDecodeDataURL(std::string_view text);

// The base64 text decoded (standard or URL alphabet, padding optional, white space skipped);
// nullopt when it holds another character.
std::optional<Data> ZPRDecodeBase64(std::string_view text);
std::string ZPREncodeBase64(const Data&);

} // namespace zephra
