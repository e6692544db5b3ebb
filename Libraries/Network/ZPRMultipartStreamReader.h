#pragma once

// Reads a multipart/mixed response as it streams in, for the bundle loader's progress display:
// each part goes to the part handler as soon as its closing delimiter arrives, and the part being
// received is reported to the progress handler (at most every 16 ms, and once more when it ends).
//
// Delimiters are "\r\n--<boundary>\r\n", and "\r\n--<boundary>--\r\n" for the last; whatever
// precedes the first delimiter is a preamble and skipped. A part's headers end at "\r\n\r\n"; a
// part that opens with a line break has none, and one without "\r\n\r\n" is all content.
//
// Chunks are pushed in with append() as they arrive, where a stream would be pulled; finish()
// says the stream ended.
//
// Threading: one thread at a time (the network delegate's). Owner: its data task, or a test.

#include "Libraries/Network/URLRequest.h"
#include "platform/foundation/Error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

using ZPRMultipartHeaders = std::map<std::string, std::string>;

class ZPRMultipartStreamReader {
public:
    // (headers, content, done): done is true for the part the close delimiter ended.
    using PartHandler = std::function<void(const ZPRMultipartHeaders&, const Data& content, bool done)>;
    // (headers, expected total from Content-Length or 0, bytes of content so far).
    using ProgressHandler = std::function<void(const ZPRMultipartHeaders&, int64_t total, int64_t loaded)>;

    ZPRMultipartStreamReader(std::string boundary, PartHandler, ProgressHandler);

    // Reads on with the next chunk. Returns false once the stream is complete (the close
    // delimiter was read); later chunks are ignored.
    bool append(const Data& chunk);
    // The stream ended; true when it was complete.
    bool finish() const { return m_complete; }

    // "Name: value" lines split at "\r\n"; a line without ":" is skipped.
    static ZPRMultipartHeaders parseHeaders(std::string_view text);

private:
    static size_t contentOffset(std::string_view part);
    // Parses the current part's headers when they end before end.
    void readHeaders(size_t end);
    void emitPart(size_t end, bool done);
    // Reports the part being read, up to end.
    void reportProgress(bool final, size_t end = std::string::npos);

    const std::string m_delimiter;
    const std::string m_closeDelimiter;
    const PartHandler m_partHandler;
    const ProgressHandler m_progressHandler;

    std::string m_buffer;
    size_t m_partStart = 0;
    size_t m_searched = 0;
    bool m_sawFirstDelimiter = false;
    std::optional<ZPRMultipartHeaders> m_headers;
    size_t m_headersLength = 0; // Including the blank line.
    bool m_complete = false;
    std::chrono::steady_clock::time_point m_lastProgress;
};

} // namespace zephra
