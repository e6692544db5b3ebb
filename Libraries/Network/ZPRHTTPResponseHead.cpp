#include "Libraries/Network/ZPRHTTPResponseHead.h"

#include <cstdlib>
#include <tuple>

namespace zephra {

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool ZPRHTTPResponseHead::addLine(std::string_view line)
{
    if (line.starts_with("HTTP/")) {
        // A new response head (after a 100 Continue, or the first).
        clear();
        size_t space = line.find(' ');
        m_status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
        return false;
    }
    std::string_view trimmed = trim(line);
    if (trimmed.empty())
        return true;
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view name = trim(trimmed.substr(0, colon));
    std::string_view value = trim(trimmed.substr(colon + 1));
    if (equalsIgnoringASCIICase(name, "Set-Cookie"))
        m_setCookies.emplace_back(value);
    m_headers.add(name, value);
    return false;
}

URLResponse ZPRHTTPResponseHead::response(const URL& url) const
{
    URLResponse response;
    response.url = url;
    response.statusCode = m_status;
    response.headers = m_headers;
    if (auto contentType = m_headers.value("Content-Type"))
        std::tie(response.mimeType, response.textEncodingName) = parseContentType(*contentType);
    if (auto length = m_headers.value("Content-Length"); length && !m_headers.value("Content-Encoding"))
        response.expectedContentLength = std::atoll(length->c_str());
    return response;
}

void ZPRHTTPResponseHead::clear()
{
    m_status = 0;
    m_headers = ZPRHTTPHeaders();
    m_setCookies.clear();
}

} // namespace zephra
