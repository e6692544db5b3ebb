#pragma once

// Fetches a URL asking for "multipart/mixed" and hands its parts to the part handler as they
// arrive (ZPRMultipartStreamReader), for the bundle loader. A response that is not multipart/mixed
// with a quoted boundary is collected whole and handed over once, at the end. Every call of the
// part handler carries the response's status and headers; the last one has done = true, and a
// stream that breaks off ends with a cancellation error (code -999).
//
// Threading: the handlers are called on the handler's network thread. Owner: the caller; the
// task keeps itself alive until the request ends.

#include "Libraries/Network/ZPRMultipartStreamReader.h"
#include "Libraries/Network/ZPRURLRequestHandler.h"

#include <memory>

namespace zephra {

class ZPRMultipartDataTask : public ZPRURLRequestDelegate, public std::enable_shared_from_this<ZPRMultipartDataTask> {
public:
    // (status, headers, content or none, error or none, done).
    using PartHandler = std::function<void(int status, const ZPRMultipartHeaders& headers, const std::optional<Data>& content,
        const std::optional<Error>& error, bool done)>;
    using ProgressHandler = ZPRMultipartStreamReader::ProgressHandler;

    ZPRMultipartDataTask(URL url, std::shared_ptr<ZPRURLRequestHandler> handler, PartHandler, ProgressHandler);
    void startTask();

    void didSendData(const ZPRRequestToken&, int64_t) override { }
    void didReceiveResponse(const ZPRRequestToken&, const URLResponse&) override;
    void didReceiveData(const ZPRRequestToken&, const Data& chunk) override;
    void didComplete(const ZPRRequestToken&, const std::optional<Error>&) override;

private:
    const URL m_url;
    const std::shared_ptr<ZPRURLRequestHandler> m_handler;
    const PartHandler m_partHandler;
    const ProgressHandler m_progressHandler;

    // Touched by the handler's reports, which never overlap.
    std::shared_ptr<ZPRMultipartDataTask> m_selfReference;
    int m_status = 0;
    ZPRMultipartHeaders m_headers;
    std::unique_ptr<ZPRMultipartStreamReader> m_reader;
    std::string m_body;
    bool m_finished = false;
};

} // namespace zephra
