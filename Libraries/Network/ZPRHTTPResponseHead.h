#pragma once

// The head of an HTTP response, read one line at a time as the transfer library hands the lines
// over: a status line, header fields, and the empty line that ends the head. Informational heads
// (1xx) may come before the final one; each status line starts a new head. A line starting with a
// space or a tab continues the field before it (the obsolete line folding servers may still send);
// fields after the end of a head (a chunked body's trailers) are not part of it.
//
// Threading: a plain value.

#include "Libraries/Network/URLRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRHTTPResponseHead {
public:
    // Reads one line, with or without its line break. True when the line ended a head, which stays
    // readable until the next status line.
    bool addLine(std::string_view line);
    // The status code, or 0 when no status line gave one.
    int status() const { return m_status; }
    const ZPRHTTPHeaders& headers() const { return m_headers; }
    // The Set-Cookie values, one for each field (they are not joined as other repeated fields are).
    const std::vector<std::string>& setCookies() const { return m_setCookies; }
    // The response the head describes, for url.
    URLResponse response(const URL& url) const;
    // Forgets the head, as before its first line.
    void clear();

private:
    // Adds the field being read, which folded lines may still have lengthened.
    void finishField();

    int m_status = 0;
    ZPRHTTPHeaders m_headers;
    std::vector<std::string> m_setCookies;
    std::optional<std::string> m_fieldName; // The field being read, and its value so far.
    std::string m_fieldValue;
    bool m_ended = false; // The empty line came.
};

} // namespace zephra
