#pragma once

// The head of an HTTP response, read one line at a time as the transfer library hands the lines
// over: a status line, header fields, and the empty line that ends the head. Informational heads
// (1xx) may come before the final one; each status line starts a new head.
//
// Threading: a plain value.

#include "Libraries/Network/URLRequest.h"

#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRHTTPResponseHead {
public:
    // Reads one line, with or without its line break. True when the line ended a head; the head
    // read so far stays readable until the next line comes.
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
    int m_status = 0;
    ZPRHTTPHeaders m_headers;
    std::vector<std::string> m_setCookies;
};

} // namespace zephra
