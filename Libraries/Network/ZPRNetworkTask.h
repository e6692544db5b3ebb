#pragma once

// One request carried out by a URL request handler, reporting back through blocks. Request ids
// come from one process-wide counter starting at 0. A task goes from not started (0) to running
// (1) on start() and to finished (2) on completion, token rejection or cancel(); it never
// restarts. Once finished or cancelled it drops its blocks, so it reports nothing more.
//
// Threading: the setters, start() and cancel() from any thread (usually the callback queue). The
// handler reports from its own threads; every block runs on the callback queue (at once when the
// report already comes from it). Owner: shared; a running task keeps itself alive until it ends.

#include "Libraries/Network/ZPRURLRequestHandler.h"
#include "platform/dispatch/DispatchQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zephra {

class ZPRNetworkTask final : public ZPRURLRequestDelegate, public std::enable_shared_from_this<ZPRNetworkTask> {
public:
    using CompletionBlock = std::function<void(const std::optional<URLResponse>&, const Data&, const std::optional<Error>&)>;
    using ProgressBlock = std::function<void(int64_t progress, int64_t total)>;
    using IncrementalDataBlock = std::function<void(const Data& chunk, int64_t progress, int64_t total)>;
    using ResponseBlock = std::function<void(const URLResponse&)>;

    enum Status : int64_t { NotStarted = 0, Running = 1, Finished = 2 };

    static std::shared_ptr<ZPRNetworkTask> create(URLRequest request, std::shared_ptr<ZPRURLRequestHandler> handler,
        std::shared_ptr<DispatchQueue> callbackQueue);

    // The next request id, for a request that fails before it gets a task.
    static int64_t takeRequestID();

    void setCompletionBlock(CompletionBlock);
    void setDownloadProgressBlock(ProgressBlock);
    void setIncrementalDataBlock(IncrementalDataBlock);
    void setResponseBlock(ResponseBlock);
    void setUploadProgressBlock(ProgressBlock);
    // Whether chunks are kept for the completion block (the default). A task whose chunks all go
    // to the incremental block need not hold the whole body.
    void setKeepsData(bool);

    void start();
    void cancel();

    const URLRequest& request() const { return m_request; }
    int64_t requestID() const { return m_requestID; }
    int64_t status() const { return m_status.load(); }
    std::optional<URLResponse> response() const;

    // ZPRURLRequestDelegate; called by the handler.
    void didSendData(const ZPRRequestToken&, int64_t bytesSent) override;
    void didReceiveResponse(const ZPRRequestToken&, const URLResponse&) override;
    void didReceiveData(const ZPRRequestToken&, const Data& chunk) override;
    void didComplete(const ZPRRequestToken&, const std::optional<Error>&) override;

    ZPRNetworkTask(URLRequest, std::shared_ptr<ZPRURLRequestHandler>, std::shared_ptr<DispatchQueue>, int64_t requestID);

private:
    // Runs the work on the callback queue: now when already there, else later.
    void onCallbackQueue(std::function<void()>);
    // Whether the token is the request's; a different one finishes the task with an error.
    bool validateToken(const ZPRRequestToken&);
    void invalidate();

    const URLRequest m_request;
    const std::shared_ptr<ZPRURLRequestHandler> m_handler;
    const std::shared_ptr<DispatchQueue> m_callbackQueue;
    const int64_t m_requestID;
    std::atomic<int64_t> m_status { NotStarted };

    mutable std::mutex m_lock;
    std::shared_ptr<ZPRNetworkTask> m_selfReference; // Guarded by m_lock.
    ZPRRequestToken m_requestToken; // Guarded by m_lock.
    std::optional<URLResponse> m_response; // Guarded by m_lock.
    CompletionBlock m_completionBlock; // Guarded by m_lock.
    ProgressBlock m_downloadProgressBlock; // Guarded by m_lock.
    IncrementalDataBlock m_incrementalDataBlock; // Guarded by m_lock.
    ResponseBlock m_responseBlock; // Guarded by m_lock.
    ProgressBlock m_uploadProgressBlock; // Guarded by m_lock.
    bool m_keepsData = true; // Guarded by m_lock.

    std::mutex m_dataLock;
    std::vector<uint8_t> m_data; // Guarded by m_dataLock.
    int64_t m_receivedLength = 0; // Guarded by m_dataLock.
};

} // namespace zephra
