#include "Libraries/Network/ZPRMultipartStreamReader.h"

#include <algorithm>

namespace zephra {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr auto kProgressInterval = std::chrono::milliseconds(16);

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::string_view(" \t\r\n").find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

} // namespace

ZPRMultipartStreamReader::ZPRMultipartStreamReader(std::string boundary, PartHandler partHandler, ProgressHandler progressHandler)
    : m_delimiter("\r\n--" + boundary + "\r\n")
    , m_closeDelimiter("\r\n--" + boundary + "--\r\n")
    , m_partHandler(std::move(partHandler))
    , m_progressHandler(std::move(progressHandler))
    , m_buffer("\r\n")
    , m_lastProgress(std::chrono::steady_clock::now())
{
    // A body may open with the delimiter's dashes directly, without the line break before them:
    // reading it as if a line break came first finds that delimiter too.
}

ZPRMultipartHeaders ZPRMultipartStreamReader::parseHeaders(std::string_view text)
{
    ZPRMultipartHeaders headers;
    while (!text.empty()) {
        size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        headers[std::string(line.substr(0, colon))] = std::string(trim(line.substr(colon + 1)));
    }
    return headers;
}

bool ZPRMultipartStreamReader::append(const Data& chunk)
{
    if (m_complete)
        return false;
    m_buffer.append(chunk.stringView());
    while (true) {
        // Search from just before what was searched already: a delimiter may straddle chunks.
        size_t from = std::max(m_searched > m_closeDelimiter.size() ? m_searched - m_closeDelimiter.size() : 0, m_partStart);
        size_t delimiter = m_buffer.find(m_delimiter, from);
        size_t close = m_buffer.find(m_closeDelimiter, from);
        bool isClose = close != std::string::npos && (delimiter == std::string::npos || close < delimiter);
        size_t found = isClose ? close : delimiter;
        if (found == std::string::npos) {
            // The part is not complete yet: read its headers once they are all here, or report progress.
            if (!m_headers && m_sawFirstDelimiter)
                readHeaders(m_buffer.size());
            if (m_headers)
                reportProgress(false);
            m_searched = m_buffer.size();
            return true;
        }
        // The preamble before the first delimiter is no part.
        if (m_sawFirstDelimiter) {
            if (!m_headers)
                readHeaders(found);
            reportProgress(true, found);
            emitPart(found, isClose);
        }
        if (isClose) {
            m_complete = true;
            m_buffer.clear();
            return false;
        }
        m_sawFirstDelimiter = true;
        // Drop what was read, so a long stream does not pile up.
        m_buffer.erase(0, found + m_delimiter.size());
        m_partStart = 0;
        m_searched = 0;
        m_headers.reset();
        m_headersLength = 0;
    }
}

// Where the headers of a part of text end (the offset of its content), or npos while they do
// not. A part that opens with a line break has no headers (RFC 2046 section 5.1.1).
size_t ZPRMultipartStreamReader::contentOffset(std::string_view part)
{
    if (part.starts_with("\r\n"))
        return 2;
    size_t headerEnd = part.find(kHeaderEnd);
    return headerEnd == std::string_view::npos ? headerEnd : headerEnd + kHeaderEnd.size();
}

void ZPRMultipartStreamReader::readHeaders(size_t end)
{
    std::string_view part = std::string_view(m_buffer).substr(m_partStart, end - m_partStart);
    size_t offset = contentOffset(part);
    if (offset == std::string_view::npos)
        return;
    m_headers = parseHeaders(part.substr(0, offset));
    m_headersLength = offset;
}

void ZPRMultipartStreamReader::emitPart(size_t end, bool done)
{
    std::string_view part = std::string_view(m_buffer).substr(m_partStart, end - m_partStart);
    size_t offset = contentOffset(part);
    if (offset == std::string_view::npos) {
        m_partHandler({}, Data(part.data(), part.size()), done);
        return;
    }
    ZPRMultipartHeaders headers = m_headers ? *m_headers : parseHeaders(part.substr(0, offset));
    std::string_view content = part.substr(offset);
    m_partHandler(headers, Data(content.data(), content.size()), done);
}

void ZPRMultipartStreamReader::reportProgress(bool final, size_t end)
{
    if (!m_headers || !m_progressHandler)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!final && now - m_lastProgress <= kProgressInterval)
        return;
    m_lastProgress = now;
    int64_t total = 0;
    if (auto length = m_headers->find("Content-Length"); length != m_headers->end())
        total = std::atoll(length->second.c_str());
    size_t received = std::min(end, m_buffer.size()) - m_partStart;
    int64_t loaded = static_cast<int64_t>(received > m_headersLength ? received - m_headersLength : 0);
    m_progressHandler(*m_headers, total, loaded);
}

} // namespace zephra
