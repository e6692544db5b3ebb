#include "Libraries/Network/ZPRHTTPResponseHead.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace zephra {

namespace {

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// CR, LF and NUL are never part of a field: a name holding one makes no field, and in a value each
// becomes a space (so that no value the script sees, or sends on, can break a head in two).
bool isForbiddenInField(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

std::string fieldValue(std::string_view text)
{
    std::string value(text);
    for (char& c : value) {
        if (isForbiddenInField(c))
            c = ' ';
    }
    return std::string(trimSpacesAndTabs(value));
}

std::string_view withoutLineBreak(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// "HTTP/1.1 200 OK", "HTTP/2 404 ": the three digits after the version. 0 for anything else, as
// for a head without a status line.
int parseStatus(std::string_view line)
{
    size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    std::string_view rest = line.substr(space + 1);
    if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' '))
        return 0;
    int status = 0;
    for (char c : rest.substr(0, 3)) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status >= 100 ? status : 0;
}

// A Content-Length value: decimal digits that fit in 63 bits, else unknown (-1). A sign, a unit
// or a list of lengths is no length the body can be counted against.
int64_t parseContentLength(std::string_view text)
{
    text = trimSpacesAndTabs(text);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    int64_t length = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() ? length : -1;
}

} // namespace

bool ZPRHTTPResponseHead::addLine(std::string_view line)
{
    line = withoutLineBreak(line);
    if (line.starts_with("HTTP/")) {
        // A new response head (after a 1xx head, or the first).
        clear();
        m_status = parseStatus(line);
        return false;
    }
    // Fields after the end of a head are the trailers of a chunked body: they describe no response.
    if (m_ended)
        return false;
    if (line.empty()) {
        finishField();
        m_ended = true;
        return true;
    }
    if (isSpaceOrTab(line.front())) {
        // A folded line continues the value of the field before it, joined by one space.
        std::string more = fieldValue(line);
        if (m_fieldName && !more.empty()) {
            if (!m_fieldValue.empty())
                m_fieldValue += ' ';
            m_fieldValue += more;
        }
        return false;
    }
    finishField();
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view name = trimSpacesAndTabs(line.substr(0, colon));
    if (name.empty() || std::any_of(name.begin(), name.end(), isForbiddenInField))
        return false;
    m_fieldName = std::string(name);
    m_fieldValue = fieldValue(line.substr(colon + 1));
    return false;
}

void ZPRHTTPResponseHead::finishField()
{
    if (!m_fieldName)
        return;
    if (equalsIgnoringASCIICase(*m_fieldName, "Set-Cookie"))
        m_setCookies.push_back(m_fieldValue);
    m_headers.add(*m_fieldName, m_fieldValue);
    m_fieldName.reset();
    m_fieldValue.clear();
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
        response.expectedContentLength = parseContentLength(*length);
    return response;
}

void ZPRHTTPResponseHead::clear()
{
    m_status = 0;
    m_headers = ZPRHTTPHeaders();
    m_setCookies.clear();
    m_fieldName.reset();
    m_fieldValue.clear();
    m_ended = false;
}

} // namespace zephra
