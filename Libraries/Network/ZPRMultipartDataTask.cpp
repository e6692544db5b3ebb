/*
 * Drives one request for a multipart/mixed URL and routes its body by the response's Content-Type.
 * A quoted boundary sends the bytes through a ZPRMultipartStreamReader, which reports each part as
 * its delimiter arrives. Any other body is buffered and delivered in one call at completion.
 * startTask must come first; it takes a self-reference that a failed send or didComplete releases.
 */
#include "Libraries/Network/ZPRMultipartDataTask.h"

#include <regex>

namespace zephra {

ZPRMultipartDataTask::ZPRMultipartDataTask(URL url, std::shared_ptr<ZPRURLRequestHandler> handler, PartHandler partHandler,
    ProgressHandler progressHandler)
    : m_url(std::move(url))
    , m_handler(std::move(handler))
    , m_partHandler(std::move(partHandler))
    , m_progressHandler(std::move(progressHandler))
{
}

void ZPRMultipartDataTask::startTask()
{
    URLRequest request;
    request.url = m_url;
    request.headers.set("Accept", "multipart/mixed");
    // Taken before sending, so a report that arrives before sendRequest returns still finds the
    // task alive.
    m_selfReference = shared_from_this();
    // A falsy result means the handler took no request: the part handler gets one final call with
    // status 0, no content and a cancellation error.
    if (!m_handler->sendRequest(request, weak_from_this())) {
        m_partHandler(0, {}, std::nullopt, Error::withDescription(std::string(kURLErrorDomain), kURLErrorCancelled, "The request could not be sent."), true);
        m_selfReference.reset();
    }
}

void ZPRMultipartDataTask::didReceiveResponse(const ZPRRequestToken&, const URLResponse& response)
{
    // A non-HTTP response has no status or headers, so its body is collected whole, like any
    // non-multipart one.
    if (!response.isHTTP()) {
        m_body.reserve(1 << 20);
        return;
    }
    m_status = *response.statusCode;
    std::optional<std::string> contentType;
    for (const auto& [name, value] : response.headers.fields()) {
        m_headers[name] = value;
        if (equalsIgnoringASCIICase(name, "content-type"))
            contentType = value;
    }
    // Matched case-sensitively and only with a quoted boundary; the greedy .* makes the last
    // boundary= in the value win.
    static const std::regex kBoundary("multipart/mixed;.*boundary=\"([^\"]+)\"");
    std::smatch match;
    if (contentType && std::regex_search(*contentType, match, kBoundary)) {
        m_reader = std::make_unique<ZPRMultipartStreamReader>(match[1].str(),
            [this](const ZPRMultipartHeaders& headers, const Data& content, bool done) {
                if (done)
                    m_finished = true;
                m_partHandler(m_status, headers, content, std::nullopt, done);
            },
            m_progressHandler);
        return;
    }
    m_body.reserve(1 << 20);
}

void ZPRMultipartDataTask::didReceiveData(const ZPRRequestToken&, const Data& chunk)
{
    if (m_reader)
        m_reader->append(chunk);
    else
        m_body.append(chunk.stringView());
}

void ZPRMultipartDataTask::didComplete(const ZPRRequestToken&, const std::optional<Error>& error)
{
    // Moved into a local so the task lives through this call and is released when it returns.
    auto keepAlive = std::move(m_selfReference);
    if (!m_reader) {
        m_partHandler(m_status, m_headers, Data(std::move(m_body)), error, true);
        return;
    }
    // A finished stream has already delivered its done part, so a transport error after it is not
    // reported.
    if (!m_finished) {
        Error cancelled = Error::withDescription(std::string(kURLErrorDomain), kURLErrorCancelled,
            error ? error->localizedDescription() : "The multipart stream ended before its close delimiter.");
        m_partHandler(m_status, {}, std::nullopt, cancelled, true);
    }
}

} // namespace zephra
