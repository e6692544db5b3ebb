/*
 * Runs one URLRequest through a ZPRURLRequestHandler and relays its reports to blocks on a
 * callback queue. start() takes a self-reference and sends the request. Each delegate report first
 * passes validateToken, which adopts the handler's token and ends the task on a mismatched one; it
 * then posts work that copies the current block under m_lock. Completion is decided on the queue
 * by swapping the status to Finished, the same swap cancel() makes, so only one of them proceeds.
 * invalidate() then drops the blocks and the self-reference, while received bytes sit under their
 * own m_dataLock.
 */
#include "Libraries/Network/ZPRNetworkTask.h"

#include "Zephra/Base/Logging/ZPRLog.h"

namespace zephra {

namespace {

// Shared by takeRequestID and create, so IDs are unique across both; fetch_add returns the old
// value, so the first ID is 0.
std::atomic<int64_t> s_nextRequestID { 0 };

} // namespace

int64_t ZPRNetworkTask::takeRequestID()
{
    return s_nextRequestID.fetch_add(1);
}

std::shared_ptr<ZPRNetworkTask> ZPRNetworkTask::create(URLRequest request, std::shared_ptr<ZPRURLRequestHandler> handler,
    std::shared_ptr<DispatchQueue> callbackQueue)
{
    return std::make_shared<ZPRNetworkTask>(std::move(request), std::move(handler), std::move(callbackQueue), s_nextRequestID.fetch_add(1));
}

ZPRNetworkTask::ZPRNetworkTask(URLRequest request, std::shared_ptr<ZPRURLRequestHandler> handler,
    std::shared_ptr<DispatchQueue> callbackQueue, int64_t requestID)
    : m_request(std::move(request))
    , m_handler(std::move(handler))
    , m_callbackQueue(std::move(callbackQueue))
    , m_requestID(requestID)
{
}

// Each report copies its block under the lock when its work runs, so a block set later affects the
// reports after it.
void ZPRNetworkTask::setCompletionBlock(CompletionBlock block)
{
    std::lock_guard guard(m_lock);
    m_completionBlock = std::move(block);
}

void ZPRNetworkTask::setDownloadProgressBlock(ProgressBlock block)
{
    std::lock_guard guard(m_lock);
    m_downloadProgressBlock = std::move(block);
}

void ZPRNetworkTask::setIncrementalDataBlock(IncrementalDataBlock block)
{
    std::lock_guard guard(m_lock);
    m_incrementalDataBlock = std::move(block);
}

void ZPRNetworkTask::setResponseBlock(ResponseBlock block)
{
    std::lock_guard guard(m_lock);
    m_responseBlock = std::move(block);
}

void ZPRNetworkTask::setUploadProgressBlock(ProgressBlock block)
{
    std::lock_guard guard(m_lock);
    m_uploadProgressBlock = std::move(block);
}

void ZPRNetworkTask::setKeepsData(bool keepsData)
{
    std::lock_guard guard(m_lock);
    m_keepsData = keepsData;
}

std::optional<URLResponse> ZPRNetworkTask::response() const
{
    std::lock_guard guard(m_lock);
    return m_response;
}

void ZPRNetworkTask::start()
{
    if (m_status.load() != NotStarted) {
        ZPRLogError("ZPRNetworkTask was already started or completed");
        return;
    }
    {
        std::lock_guard guard(m_lock);
        // A recorded token means a request was already sent.
        if (m_requestToken)
            return;
        // Held before the handler may report, so that a quick completion finds the task alive.
        m_selfReference = shared_from_this();
    }
    m_status.store(Running);
    // The handler may report before this returns; the first report's validateToken then records
    // the token, and the call below matches it.
    ZPRRequestToken token = m_handler->sendRequest(m_request, weak_from_this());
    if (!token) {
        // The handler took no request (it was invalidated): finish as a failure, not a hang.
        didComplete(nullptr, Error::withDescription(std::string(kURLErrorDomain), kURLErrorCancelled, "The request handler is no longer available."));
        return;
    }
    validateToken(token);
}

void ZPRNetworkTask::cancel()
{
    // The exchange makes cancel run at most once and lose to a completion already decided; a
    // cancelled task never calls its completion block.
    if (m_status.exchange(Finished) == Finished)
        return;
    ZPRRequestToken token;
    {
        std::lock_guard guard(m_lock);
        token = m_requestToken;
    }
    // Called outside the lock, so the handler never runs while m_lock is held.
    if (token)
        m_handler->cancelRequest(token);
    invalidate();
}

void ZPRNetworkTask::invalidate()
{
    std::shared_ptr<ZPRNetworkTask> self;
    CompletionBlock completion;
    ProgressBlock download, upload;
    IncrementalDataBlock incremental;
    ResponseBlock response;
    {
        // The blocks are destroyed outside the lock: they may hold the last reference to objects
        // whose destructors call back in.
        std::lock_guard guard(m_lock);
        // Locals are destroyed in reverse order when the function returns, so self is released
        // last, after every block.
        self = std::move(m_selfReference);
        completion = std::move(m_completionBlock);
        download = std::move(m_downloadProgressBlock);
        upload = std::move(m_uploadProgressBlock);
        incremental = std::move(m_incrementalDataBlock);
        response = std::move(m_responseBlock);
        m_requestToken = nullptr;
        // Reset explicitly because a moved-from std::function is left in an unspecified state.
        m_completionBlock = nullptr;
        m_downloadProgressBlock = nullptr;
        m_uploadProgressBlock = nullptr;
        m_incrementalDataBlock = nullptr;
        m_responseBlock = nullptr;
    }
}

bool ZPRNetworkTask::validateToken(const ZPRRequestToken& token)
{
    CompletionBlock completion;
    std::optional<URLResponse> response;
    {
        std::lock_guard guard(m_lock);
        // No token yet while running adopts this one, and the same token passes. Any token after
        // Finished is dropped silently. A different token while running finishes the task and
        // sends an Invalid request token error (code 0) to the completion block.
        if (!m_requestToken && m_status.load() != Finished) {
            m_requestToken = token;
            return true;
        }
        if (m_requestToken == token)
            return true;
        if (m_status.load() == Finished)
            return false;
        completion = m_completionBlock;
        response = m_response;
    }
    m_status.store(Finished);
    if (completion) {
        onCallbackQueue([completion, response] {
            completion(response, Data(), Error::withDescription("ZPRErrorDomain", 0, "Invalid request token."));
        });
    }
    invalidate();
    return false;
}

void ZPRNetworkTask::onCallbackQueue(std::function<void()> work)
{
    // Without a queue, or when already on it, the work runs inline before the report returns.
    if (!m_callbackQueue || m_callbackQueue->isCurrent()) {
        work();
        return;
    }
    m_callbackQueue->async(std::move(work));
}

void ZPRNetworkTask::didSendData(const ZPRRequestToken& token, int64_t bytesSent)
{
    if (!validateToken(token))
        return;
    // The total is the request body's size, so a request without a body reports 0.
    auto total = static_cast<int64_t>(m_request.body.size());
    // The strong capture keeps the task alive until the work runs, even after invalidate() has
    // dropped the self-reference.
    onCallbackQueue([self = shared_from_this(), bytesSent, total] {
        ProgressBlock block;
        {
            std::lock_guard guard(self->m_lock);
            block = self->m_uploadProgressBlock;
        }
        if (block)
            block(bytesSent, total);
    });
}

void ZPRNetworkTask::didReceiveResponse(const ZPRRequestToken& token, const URLResponse& response)
{
    if (!validateToken(token))
        return;
    {
        std::lock_guard guard(m_lock);
        // Stored before posting, so didReceiveData's expected length and the completion both see
        // it.
        m_response = response;
    }
    onCallbackQueue([self = shared_from_this(), response] {
        ResponseBlock block;
        {
            std::lock_guard guard(self->m_lock);
            block = self->m_responseBlock;
        }
        if (block)
            block(response);
    });
}

void ZPRNetworkTask::didReceiveData(const ZPRRequestToken& token, const Data& chunk)
{
    if (!validateToken(token))
        return;
    // Stays -1 while no response has arrived.
    int64_t expected = -1;
    bool keepsData = true;
    {
        std::lock_guard guard(m_lock);
        if (m_response)
            expected = m_response->expectedContentLength;
        keepsData = m_keepsData;
    }
    int64_t length = 0;
    {
        std::lock_guard guard(m_dataLock);
        // With keepsData off, the bytes are only counted and the completion gets empty data.
        if (keepsData)
            m_data.insert(m_data.end(), chunk.bytes(), chunk.bytes() + chunk.size());
        m_receivedLength += static_cast<int64_t>(chunk.size());
        length = m_receivedLength;
    }
    onCallbackQueue([self = shared_from_this(), chunk, length, expected] {
        IncrementalDataBlock incremental;
        ProgressBlock progress;
        {
            std::lock_guard guard(self->m_lock);
            incremental = self->m_incrementalDataBlock;
            progress = self->m_downloadProgressBlock;
        }
        if (incremental)
            incremental(chunk, length, expected);
        // Progress needs a positive expected length. With chunks of 100 and 50 bytes and 150
        // expected, it reports (100, 150) and then (150, 150). An unknown length of -1 reaches
        // only the incremental block.
        if (progress && expected > 0)
            progress(length, expected);
    });
}

void ZPRNetworkTask::didComplete(const ZPRRequestToken& token, const std::optional<Error>& error)
{
    // A handler that took no request completes with no token (start()).
    if (token && !validateToken(token))
        return;
    onCallbackQueue([self = shared_from_this(), error] {
        // Decided here, on the callback queue, so that a cancel that ran before this point wins
        // and nothing more is reported.
        if (self->m_status.exchange(Finished) == Finished)
            return;
        CompletionBlock completion;
        std::optional<URLResponse> response;
        {
            std::lock_guard guard(self->m_lock);
            completion = self->m_completionBlock;
            response = self->m_response;
        }
        Data data;
        {
            std::lock_guard guard(self->m_dataLock);
            // Clearing after the move leaves the buffer empty, whatever state the move left it in.
            data = Data(std::move(self->m_data));
            self->m_data.clear();
        }
        // The response is none when no response report came first, as when start() could not send.
        if (completion)
            completion(response, data, error);
        // Releases the blocks and the self-reference; the captured self keeps the task alive until
        // this work ends.
        self->invalidate();
    });
}

} // namespace zephra
