#pragma once

// Response bytes to text, for the script's "text" responses. The encoding is the response's
// charset (UTF-8 when it names none). A multi-byte character split between chunks is held back in
// a carry buffer and decoded whole with the next chunk; bytes that are not text in the encoding
// become U+FFFD, one for each bad sequence, so no text is dropped or repeated.
//
// Threading: pure functions; any thread.

#include "Libraries/Network/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

// data (after the carry, when there is one) decoded as UTF-8 text. With a carry buffer, an
// incomplete character at the end is left in it for the next call; without one it becomes U+FFFD.
// An encoding iconv does not know is read as UTF-8. Always gives text; optional for callers that
// plug in decoders that can fail.
std::optional<std::string> ZPRDecodeTextData(const Data& data, const std::optional<URLResponse>& response, std::vector<uint8_t>* carry);

} // namespace zephra
