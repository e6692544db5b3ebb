/*
 * Carries out http and https requests through one libcurl multi handle on a thread owned by
 * Session. sendRequest, cancelRequest and invalidate post closures to that thread. Its loop runs
 * the posted commands, advances the transfers, handles the finished ones and then waits on the
 * sockets. Each Transfer carries one request across its redirects. The header callback parses the
 * head, stores cookies, and either records a redirect or delivers the response. When a transfer
 * finishes, it either follows the recorded redirect on the same easy handle or reports completion.
 * Easy handles are reset and kept for reuse.
 */
#include "Libraries/Network/ZPRHTTPRequestHandler.h"

#include "Libraries/Network/ZPRCookieStore.h"
#include "Libraries/Network/ZPRHTTPResponseHead.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/foundation/CurlTransferLibrary.h"
#include "platform/runloop/Thread.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

namespace zephra {

namespace {

// The counter starts at 0, so after 20 followed redirects the next redirect response becomes an
// error.
constexpr int kMaximumRedirects = 20;
// Connections kept open to one host; requests beyond them wait for a free one (or share one over
// HTTP/2).
constexpr long kMaximumConnectionsPerHost = 32;
// Large reads mean fewer chunks to hand on for a big download; libcurl allocates the buffer only
// for a transfer that has a connection, not for those queued behind the connection limit.
constexpr long kReceiveBufferBytes = 256 * 1024;
// Finished transfer handles kept for the next requests (with their receive buffers), so a burst
// of requests does not create and destroy a handle for each.
constexpr size_t kMaximumIdleHandles = 64;

// readlink does not NUL-terminate, so only length bytes are used. For example, "/opt/app/bin"
// gives "/opt/app", and "/app" gives "/". The result is "." when the link cannot be read.
std::string executableDirectory()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string text(path, static_cast<size_t>(length));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

// The parse is done without exceptions; a malformed file yields a discarded value, which is not an
// object, so the result is false. A missing or non-boolean entry is also false.
bool readForceWifiOnly()
{
    std::ifstream file(executableDirectory() + "/Info.json");
    if (!file)
        return false;
    nlohmann::json info = nlohmann::json::parse(file, nullptr, false);
    if (!info.is_object())
        return false;
    auto entry = info.find("ZephraNetworkForceWifiOnly");
    return entry != info.end() && entry->is_boolean() && entry->get<bool>();
}

Error urlError(int64_t code, std::string description)
{
    return Error::withDescription(std::string(kURLErrorDomain), code, std::move(description));
}

// libcurl's error buffer text is appended when it is not empty. Any code not listed here is
// reported as a lost connection.
Error errorForCurlCode(CURLcode code, const char* detail)
{
    std::string text = detail && *detail ? detail : "";
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return urlError(kURLErrorTimedOut, "The request timed out.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return urlError(kURLErrorCannotFindHost, "A server with the specified hostname could not be found. " + text);
    case CURLE_COULDNT_CONNECT:
        return urlError(kURLErrorCannotConnectToHost, "Could not connect to the server. " + text);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return urlError(kURLErrorSecureConnectionFailed, "An SSL error has occurred and a secure connection to the server cannot be made. " + text);
    case CURLE_TOO_MANY_REDIRECTS:
        return urlError(kURLErrorHTTPTooManyRedirects, "Too many HTTP redirects.");
    case CURLE_URL_MALFORMAT:
        return urlError(kURLErrorBadURL, "Bad URL. " + text);
    default:
        return urlError(kURLErrorNetworkConnectionLost, "The network connection was lost. " + text);
    }
}

// Only these statuses are treated as redirects, and only when they carry a Location; 300 and 304
// reach the delegate as ordinary responses.
bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// The libcurl side: one multi handle driven by the network thread. Transfers are created, changed
// and destroyed on that thread only; other threads hand it commands.
struct ZPRHTTPRequestHandler::Session : std::enable_shared_from_this<ZPRHTTPRequestHandler::Session> {
    // One request, across its redirects. Touched on the network thread only.
    struct Transfer {
        // Set by add before configure, so the static callbacks can reach the session through the
        // Transfer.
        Session* session = nullptr; // The session that runs it, which outlives it.
        ZPRRequestToken token;
        std::weak_ptr<ZPRURLRequestDelegate> delegate;
        URLRequest request; // The current hop: URL, method and body change on a redirect.
        // An absolute time, so a single timeout covers all hops of a redirected request.
        std::chrono::steady_clock::time_point deadline;
        bool hasDeadline = false;
        int redirects = 0;

        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        // Its address is given to libcurl as CURLOPT_ERRORBUFFER. This holds because the Transfer
        // is heap-held by unique_ptr and does not move once configured.
        char errorText[CURL_ERROR_SIZE] = {};
        // Bytes of the body already handed to libcurl; configure resets it for each hop.
        size_t bodyOffset = 0;

        // The response head being read.
        ZPRHTTPResponseHead head;
        // Set when didReceiveResponse is sent for a final, non-redirect head.
        bool responseDelivered = false;
        // Set by header for an acceptable Location; readFinishedTransfers follows it once the hop
        // ends without error.
        std::optional<URL> redirectTarget;
        // When set, it is reported as the completion error in place of libcurl's result.
        std::optional<Error> redirectError;
    };

    // The extra certificate authority variable is read once, when the session is created.
    Session(std::shared_ptr<ZPRCookieStore> cookieStore)
        : cookieStore(std::move(cookieStore))
        , curl(curlTransferLibrary())
        , thread(std::make_unique<Thread>("com.zephra.network"))
    {
        if (const char* file = std::getenv(std::string(kExtraCertificateAuthorityVariable).c_str()))
            extraCertificateAuthorityFile = file;
    }

    // Returns false when libcurl could not be loaded or the multi handle could not be made.
    // Multiplexing lets HTTP/2 requests to one origin share a connection.
    bool open()
    {
        if (!curl)
            return false;
        multi = curl->multiInit();
        if (!multi)
            return false;
        curl->multiSetopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaximumConnectionsPerHost);
        curl->multiSetopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        // The thread keeps the session alive until run returns. shared_from_this requires the
        // Session to be owned by a shared_ptr already, as sendRequest does.
        thread->start([self = shared_from_this()] { self->run(); });
        return true;
    }

    // Any thread.
    void post(std::function<void()> command)
    {
        {
            std::lock_guard guard(lock);
            commands.push_back(std::move(command));
        }
        // Interrupts multiPoll, so a command runs at once instead of after the poll's timeout of
        // up to a second.
        curl->multiWakeup(multi);
    }

    // Any thread; the thread ends after finishing what was posted before, and requests still
    // running complete as cancelled.
    void close()
    {
        // run checks this flag only after draining commands, so commands posted before close still
        // run.
        stopping.store(true);
        curl->multiWakeup(multi);
        // The last owner of the handler may be let go on the network thread itself (a task's
        // reference dropped there): it cannot wait for itself.
        if (thread->isCurrent())
            thread->detach();
        else
            thread->join();
    }

    // Drains commands before checking stopping. A transfer added just before close therefore still
    // exists when the loop ends, and it is completed as cancelled.
    void run()
    {
        while (true) {
            std::vector<std::function<void()>> pending;
            {
                std::lock_guard guard(lock);
                pending.swap(commands);
            }
            for (auto& command : pending)
                command();
            if (stopping.load())
                break;
            int running = 0;
            curl->multiPerform(multi, &running);
            readFinishedTransfers();
            // Waits at most 1000 ms, and wakes earlier on socket activity or multiWakeup.
            curl->multiPoll(multi, nullptr, 0, 1000, nullptr);
        }
        // stopping is true by now, so destroy frees each easy handle instead of keeping it for
        // reuse.
        for (auto& [easy, transfer] : transfers) {
            destroy(*transfer);
            deliverCompletion(*transfer, urlError(kURLErrorCancelled, "cancelled"));
        }
        transfers.clear();
        for (CURL* easy : idleHandles)
            curl->easyCleanup(easy);
        idleHandles.clear();
        curl->multiCleanup(multi);
        multi = nullptr;
    }

    // Runs on the network thread. For example, a timeoutSeconds of 2.5 gives a deadline 2.5 s
    // after the transfer is added here.
    void add(std::unique_ptr<Transfer> transfer)
    {
        transfer->session = this;
        if (!idleHandles.empty()) {
            transfer->easy = idleHandles.back();
            idleHandles.pop_back();
        } else {
            transfer->easy = curl->easyInit();
        }
        // The transfer is dropped at once; its delegate hears didComplete with the error.
        if (!transfer->easy) {
            deliverCompletion(*transfer, urlError(kURLErrorResourceUnavailable, "Could not create a transfer."));
            return;
        }
        if (transfer->request.timeoutSeconds > 0) {
            transfer->hasDeadline = true;
            transfer->deadline = std::chrono::steady_clock::now()
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(transfer->request.timeoutSeconds));
        }
        configure(*transfer);
        CURL* easy = transfer->easy;
        // Keyed by easy handle, so readFinishedTransfers can find a transfer from
        // message->easy_handle.
        transfers.emplace(easy, std::move(transfer));
        curl->multiAddHandle(multi, easy);
    }

    // A linear search by token. The delegate is not told of the cancel, and a token already
    // finished or unknown does nothing.
    void cancel(const ZPRRequestToken& token)
    {
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->second->token == token) {
                destroy(*it->second);
                transfers.erase(it);
                return;
            }
        }
    }

    // A handle is kept for reuse only while fewer than 64 are idle and the session is not
    // stopping; otherwise it is freed.
    void destroy(Transfer& transfer)
    {
        if (transfer.easy) {
            curl->multiRemoveHandle(multi, transfer.easy);
            if (idleHandles.size() < kMaximumIdleHandles && !stopping.load()) {
                // Back to its defaults, so that nothing of this request reaches the next one.
                curl->easyReset(transfer.easy);
                idleHandles.push_back(transfer.easy);
            } else {
                curl->easyCleanup(transfer.easy);
            }
            transfer.easy = nullptr;
        }
        if (transfer.headerList) {
            curl->slistFreeAll(transfer.headerList);
            transfer.headerList = nullptr;
        }
    }

    // Sets up the easy handle for the transfer's current hop.
    void configure(Transfer& transfer)
    {
        CURL* easy = transfer.easy;
        const URLRequest& request = transfer.request;
        // Called from add and, after easyReset, from followRedirect, so every option is set anew
        // each time. FOLLOWLOCATION stays off because header decides about redirects.
        auto set = curl->easySetopt;
        set(easy, CURLOPT_URL, request.url->absoluteString().c_str());
        set(easy, CURLOPT_PRIVATE, &transfer);
        set(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
        set(easy, CURLOPT_NOSIGNAL, 1L);
        set(easy, CURLOPT_FOLLOWLOCATION, 0L);
        set(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!extraCertificateAuthorityFile.empty()) {
            // Added to the system's authorities (kept through the hashed folder), never in place of
            // verification.
            set(easy, CURLOPT_CAINFO, extraCertificateAuthorityFile.c_str());
            set(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
        set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        set(easy, CURLOPT_PIPEWAIT, 1L);
        set(easy, CURLOPT_ACCEPT_ENCODING, "");
        set(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        set(easy, CURLOPT_HEADERFUNCTION, &Session::onHeader);
        set(easy, CURLOPT_HEADERDATA, &transfer);
        set(easy, CURLOPT_WRITEFUNCTION, &Session::onData);
        set(easy, CURLOPT_WRITEDATA, &transfer);
        // The hop gets whatever remains of the whole request's deadline, and never less than 1 ms,
        // since libcurl treats 0 as no timeout. For example, with a 5 s timeout and a first hop
        // that took 4.2 s, the redirected hop gets 800 ms.
        if (transfer.hasDeadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - std::chrono::steady_clock::now()).count();
            set(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(left, 1)));
        }

        // Method and body.
        if (request.method == "HEAD") {
            set(easy, CURLOPT_NOBODY, 1L);
        } else if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
            // A non-empty body, or POST, PUT or PATCH, sends a body through onReadBody. Methods
            // other than POST then override the verb with CUSTOMREQUEST.
            transfer.bodyOffset = 0;
            set(easy, CURLOPT_POST, 1L);
            set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            set(easy, CURLOPT_READFUNCTION, &Session::onReadBody);
            set(easy, CURLOPT_READDATA, &transfer);
            if (request.method != "POST")
                set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        } else if (request.method != "GET") {
            set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        // Header fields, then the cookies when the request carries them.
        if (transfer.headerList)
            curl->slistFreeAll(transfer.headerList);
        transfer.headerList = nullptr;
        for (const auto& [name, value] : request.headers.fields()) {
            // libcurl sends "Name;" as a header with an empty value, whereas "Name:" would remove
            // the header instead.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            transfer.headerList = curl->slistAppend(transfer.headerList, line.c_str());
        }
        // No "Expect: 100-continue" round trip before a large body.
        transfer.headerList = curl->slistAppend(transfer.headerList, "Expect:");
        set(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    }

    // Copies at most the buffer's size, starting at bodyOffset, and reports the running total to
    // the delegate. A return of 0 ends the body. For example, a 300000-byte body with a 65536-byte
    // buffer goes out as four full reads, then 37856 bytes, then 0.
    static size_t onReadBody(char* buffer, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        const Data& body = transfer.request.body;
        size_t length = std::min(size * count, body.size() - transfer.bodyOffset);
        if (length > 0)
            std::memcpy(buffer, body.bytes() + transfer.bodyOffset, length);
        transfer.bodyOffset += length;
        if (length > 0) {
            if (auto delegate = transfer.delegate.lock())
                delegate->didSendData(transfer.token, static_cast<int64_t>(transfer.bodyOffset));
        }
        return length;
    }

    // Returning less than the given size would abort the transfer; header always returns true, so
    // it never does.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        return transfer.session->header(transfer, std::string_view(buffer, size * count)) ? size * count : 0;
    }

    // Bytes of a hop that is being redirected, or refused, are consumed and discarded.
    static size_t onData(char* buffer, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        // The body of a redirect is not the request's.
        if (transfer.redirectTarget || transfer.redirectError)
            return size * count;
        if (auto delegate = transfer.delegate.lock())
            delegate->didReceiveData(transfer.token, Data(buffer, size * count));
        return size * count;
    }

    // addLine returns true only at the blank line that ends a head. 1xx heads are skipped. Cookies
    // are stored from every final head, including redirect heads. A redirect status without a
    // Location is delivered as the response.
    bool header(Transfer& transfer, std::string_view line)
    {
        if (!transfer.head.addLine(line))
            return true;
        // The end of a head.
        int status = transfer.head.status();
        if (status >= 100 && status < 200)
            return true;
        const URL& url = *transfer.request.url;
        if (transfer.request.handlesCookies) {
            for (const std::string& cookie : transfer.head.setCookies())
                cookieStore->setCookieFromHeader(url, cookie);
        }
        if (isRedirectStatus(status)) {
            if (auto location = transfer.head.headers().value("Location")) {
                std::optional<URL> target = URL::parse(*location, url);
                if (!target) {
                    transfer.redirectError = urlError(kURLErrorBadServerResponse, "The server redirected to an invalid URL.");
                } else if (target->scheme() != "http" && target->scheme() != "https") {
                    transfer.redirectError = urlError(kURLErrorUnsupportedURL, "A redirect to a " + target->scheme() + " URL was refused: only http and https are followed.");
                } else if (transfer.redirects >= kMaximumRedirects) {
                    transfer.redirectError = urlError(kURLErrorHTTPTooManyRedirects, "Too many HTTP redirects.");
                } else {
                    transfer.redirectTarget = std::move(target);
                }
                return true;
            }
        }
        transfer.responseDelivered = true;
        if (auto delegate = transfer.delegate.lock())
            delegate->didReceiveResponse(transfer.token, transfer.head.response(url));
        return true;
    }

    // Only CURLMSG_DONE messages for transfers still in the map are handled; a cancelled handle is
    // no longer there.
    void readFinishedTransfers()
    {
        int queued = 0;
        while (CURLMsg* message = curl->multiInfoRead(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto found = transfers.find(message->easy_handle);
            if (found == transfers.end())
                continue;
            Transfer& transfer = *found->second;
            CURLcode result = message->data.result;
            // A redirect is followed only when the hop itself succeeded. A recorded redirectError
            // takes precedence over libcurl's result.
            if (result == CURLE_OK && transfer.redirectTarget) {
                followRedirect(transfer);
                continue;
            }
            std::optional<Error> error;
            if (transfer.redirectError)
                error = transfer.redirectError;
            else if (result != CURLE_OK)
                error = errorForCurlCode(result, transfer.errorText);
            // Taken out of the map first, so the Transfer outlives its map entry until completion
            // has been delivered.
            std::unique_ptr<Transfer> finished = std::move(found->second);
            transfers.erase(found);
            destroy(*finished);
            deliverCompletion(*finished, error);
        }
    }

    // As browsers redirect (the Fetch Standard's redirect steps): a 303 (other than for
    // HEAD), or a 301 or 302 after a POST, becomes a GET without a body.
    void followRedirect(Transfer& transfer)
    {
        // The origin changes when the scheme, host or port differ. A POST answered by 302 becomes
        // a GET without body or content headers, while 307 and 308 keep the method and the body.
        URLRequest& request = transfer.request;
        bool crossOrigin = transfer.redirectTarget->scheme() != request.url->scheme() || transfer.redirectTarget->host() != request.url->host()
            || transfer.redirectTarget->port() != request.url->port();
        int status = transfer.head.status();
        if ((status == 303 && request.method != "HEAD") || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body = Data();
            for (const char* name : { "Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location" })
                request.headers.remove(name);
        }
        if (crossOrigin)
            request.headers.remove("Authorization");
        request.url = std::move(transfer.redirectTarget);
        transfer.redirectTarget.reset();
        ++transfer.redirects;
        // The cookies of the new URL take the place of the old ones, when the request carries them.
        request.headers.remove("Cookie");
        if (request.handlesCookies) {
            if (auto cookies = cookieStore->cookieHeaderForURL(*request.url))
                request.headers.set("Cookie", *cookies);
        }
        // The same easy handle, and so the same map key, is reset, reconfigured and re-added. The
        // head, the error text and bodyOffset start fresh for the new hop.
        transfer.head.clear();
        transfer.errorText[0] = '\0';
        curl->multiRemoveHandle(multi, transfer.easy);
        curl->easyReset(transfer.easy);
        configure(transfer);
        curl->multiAddHandle(multi, transfer.easy);
    }

    // Nothing is delivered when the delegate is already gone.
    void deliverCompletion(Transfer& transfer, const std::optional<Error>& error)
    {
        if (auto delegate = transfer.delegate.lock())
            delegate->didComplete(transfer.token, error);
    }

    const std::shared_ptr<ZPRCookieStore> cookieStore;
    const CurlTransferLibrary* const curl;
    const std::unique_ptr<Thread> thread;
    std::string extraCertificateAuthorityFile;
    CURLM* multi = nullptr; // Set before the thread starts; used on the network thread (and by wakeups).

    std::mutex lock;
    std::vector<std::function<void()>> commands; // Guarded by lock.
    // Read on the network thread and set by close from any thread.
    std::atomic<bool> stopping { false };

    std::map<CURL*, std::unique_ptr<Transfer>> transfers; // Network thread only.
    std::vector<CURL*> idleHandles; // Reset and out of the multi handle; network thread only.
};

// Uses the process-wide cookie store.
ZPRHTTPRequestHandler::ZPRHTTPRequestHandler()
    : ZPRHTTPRequestHandler(ZPRCookieStore::shared())
{
}

// Info.json is read once, at construction.
ZPRHTTPRequestHandler::ZPRHTTPRequestHandler(std::shared_ptr<ZPRCookieStore> cookieStore)
    : m_cookieStore(std::move(cookieStore))
    , m_forceWifiOnly(readForceWifiOnly())
{
}

// Stops the network thread, so no delegate hears from it after the handler is gone.
ZPRHTTPRequestHandler::~ZPRHTTPRequestHandler()
{
    invalidate();
}

// Requires a URL whose scheme is http or https.
bool ZPRHTTPRequestHandler::canHandleRequest(const URLRequest& request)
{
    return request.url && (request.url->scheme() == "http" || request.url->scheme() == "https");
}

// The session is created on the first request, under the lock. The result is a null token when the
// handler is invalidated or libcurl cannot be loaded.
ZPRRequestToken ZPRHTTPRequestHandler::sendRequest(const URLRequest& request, std::weak_ptr<ZPRURLRequestDelegate> delegate)
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard guard(m_lock);
        if (m_invalidated)
            return nullptr;
        if (!m_session) {
            auto made = std::make_shared<Session>(m_cookieStore);
            if (!made->open()) {
                ZPRLogError("libcurl could not be loaded: http and https requests fail");
                return nullptr;
            }
            m_session = std::move(made);
        }
        session = m_session;
    }
    auto transfer = std::make_unique<Session::Transfer>();
    // Each request gets its own new allocation as its token.
    auto token = std::make_shared<int>(0);
    transfer->token = token;
    transfer->delegate = std::move(delegate);
    transfer->request = request;
    // std::function needs a copyable callable, so the unique_ptr is wrapped in a shared_ptr. On
    // the network thread its contents move into a new unique_ptr.
    session->post([session, transfer = std::shared_ptr<Session::Transfer>(std::move(transfer))]() mutable {
        session->add(std::make_unique<Session::Transfer>(std::move(*transfer)));
    });
    return token;
}

// With no session there is nothing running to cancel, including after invalidate has taken the
// session.
void ZPRHTTPRequestHandler::cancelRequest(const ZPRRequestToken& token)
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard guard(m_lock);
        session = m_session;
    }
    if (session)
        session->post([session, token] { session->cancel(token); });
}

// The session is taken out under the lock but closed outside it, because close may join the
// network thread. A second call finds no session and does nothing.
void ZPRHTTPRequestHandler::invalidate()
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard guard(m_lock);
        m_invalidated = true;
        session = std::move(m_session);
    }
    if (session)
        session->close();
}

} // namespace zephra
