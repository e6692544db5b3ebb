#pragma once

// The "Networking" module behind the script's HTTP client. The script hands it one request
// description at a time ("sendRequest"); the module builds the request (method, cookies, headers,
// time-out, body), picks a URL request handler for it by scheme and priority, runs it as a
// ZPRNetworkTask and reports its life back as events: upload progress, the response head, data
// (whole or incremental) and completion. A request that cannot be built or handled still answers
// with its id and completes with an error event, so the script never waits for nothing.
//
// Threading: the exported methods, every block of its tasks and every event run on the module's
// method queue. The handler list is made once under m_handlersLock. Owner: its module record.

#include "Libraries/Network/ZPRNetworkTask.h"
#include "Zephra/Base/Conversions/ZPRCxxConvert.h"
#include "Zephra/Base/NativeModules/ZPRCallbacks.h"
#include "Zephra/Base/NativeModules/ZPREventEmitter.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zephra {

class ZPRCookieStore;
class ZPRModuleRegistry;

class ZPRNetworking final : public ZPREventEmitter, public std::enable_shared_from_this<ZPRNetworking> {
public:
    using ZPRThisModuleClass = ZPRNetworking;
    using ZPRModuleSuperclass = ZPREventEmitter;
    static std::string_view moduleName() { return "Networking"; }
    static bool requiresMainQueueSetup() { return true; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    using Handlers = std::vector<std::shared_ptr<ZPRURLRequestHandler>>;
    using HandlersProvider = std::function<Handlers(const std::shared_ptr<ZPRModuleRegistry>&)>;
    // (error, body) of a processed body description; both empty for no body.
    using BodyCallback = std::function<std::function<void()>(const std::optional<Error>&, const std::optional<ZPRBodyResult>&)>;

    // Handlers from the bridge's modules.
    ZPRNetworking();
    ZPRNetworking(HandlersProvider, std::shared_ptr<ZPRCookieStore>);
    ~ZPRNetworking() override;

    std::vector<std::string> supportedEvents() const override;

    // Exported; called on the method queue.
    void sendRequest(const JS::NativeNetworkingIOS::SpecSendRequestQuery& query, ZPRResponseSenderBlock callback);
    void abortRequest(double requestID);
    void clearCookies(ZPRResponseSenderBlock callback);

    // Hooks of other modules; any thread.
    void addRequestHandler(std::shared_ptr<ZPRNetworkingRequestHandler>);
    void removeRequestHandler(const std::shared_ptr<ZPRNetworkingRequestHandler>&);
    void addResponseHandler(std::shared_ptr<ZPRNetworkingResponseHandler>);
    void removeResponseHandler(const std::shared_ptr<ZPRNetworkingResponseHandler>&);

    bool canHandleRequest(const URLRequest&);
    std::shared_ptr<ZPRURLRequestHandler> handlerForRequest(const URLRequest&);
    // A task not yet started, or null when no handler takes the request.
    std::shared_ptr<ZPRNetworkTask> networkTaskWithRequest(URLRequest, ZPRNetworkTask::CompletionBlock);
    // Builds the body of a description; the result goes to callback on the method queue. Returns a
    // closure that cancels what is still running.
    std::function<void()> processDataForHTTPQuery(const dynamic& data, BodyCallback callback);

    void invalidate() override;

    // The request a query describes (all but its body), or why it cannot be made.
    static Result<URLRequest> requestHeadForQuery(const dynamic& query, ZPRCookieStore&);
    // A multipart boundary: 70 characters from letters, digits, "-", "_" and ".".
    static std::string makeBoundary();

    // The event that carries several events in one call to the script: its body is a list of
    // [event name, event body] pairs, in the order they were sent.
    static constexpr std::string_view kEventBatchName = "didReceiveNetworkEvents";

private:
    void buildRequest(const dynamic& query, std::function<void(Result<URLRequest>)> completion);
    void startRequest(URLRequest, const std::string& responseType, bool incrementalUpdates, ZPRResponseSenderBlock);
    // Answers the script with a fresh request id, then completes that id with the error.
    void failRequest(const Error&, const ZPRResponseSenderBlock&);
    void sendData(const Data&, const std::string& responseType, const std::optional<URLResponse>&, int64_t requestID);
    void processFormData(std::vector<dynamic> parts, BodyCallback callback);
    // The multipart body being assembled, part by part (a part's "uri" may be fetched first).
    struct FormData {
        std::vector<dynamic> parts;
        std::string body;
        std::string boundary;
        BodyCallback callback;
    };
    void processNextPart(std::shared_ptr<FormData>);
    Handlers& handlersLocked();
    // Queues an event for the script. Events wait until the method queue has run the work queued
    // before the first of them, then go in one call: the reports of many requests that arrive
    // together cost the script one call rather than one each.
    void emitEvent(std::string_view name, dynamic body);
    void flushEvents();
    // Drops the queued events of a request, so that none reaches the script after an abort.
    void dropEventsOf(int64_t requestID);

    const HandlersProvider m_handlersProvider;
    const std::shared_ptr<ZPRCookieStore> m_cookieStore;

    std::map<int64_t, std::shared_ptr<ZPRNetworkTask>> m_tasksByRequestID; // Method queue only.

    std::mutex m_handlersLock;
    std::optional<Handlers> m_handlers; // Guarded by m_handlersLock.
    std::vector<std::shared_ptr<ZPRNetworkingRequestHandler>> m_requestHandlers; // Guarded by m_handlersLock.
    std::vector<std::shared_ptr<ZPRNetworkingResponseHandler>> m_responseHandlers; // Guarded by m_handlersLock.

    std::mutex m_eventsLock;
    dynamic m_pendingEvents = dynamic::array(); // [name, body] pairs; guarded by m_eventsLock.
    size_t m_pendingEventBytes = 0; // The text they carry; guarded by m_eventsLock.
    bool m_eventFlushScheduled = false; // Guarded by m_eventsLock.
};

} // namespace zephra
