#pragma once

// The interfaces between the networking module, the URL request handlers that carry requests out
// (http and https, data, file, and those other modules add), and the hooks that build request
// bodies and shape responses for the script.

#include "Libraries/Network/URLRequest.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>

namespace zephra {

// What a handler hands back for a request it took on: the object its later reports name. Tokens
// compare by identity.
using ZPRRequestToken = std::shared_ptr<void>;

// Told of a request's progress, by the handler carrying it out. Each call may come from any
// thread; calls for one request never overlap.
class ZPRURLRequestDelegate {
public:
    virtual ~ZPRURLRequestDelegate() = default;
    virtual void didSendData(const ZPRRequestToken& token, int64_t bytesSent) = 0;
    virtual void didReceiveResponse(const ZPRRequestToken& token, const URLResponse& response) = 0;
    virtual void didReceiveData(const ZPRRequestToken& token, const Data& chunk) = 0;
    // Last call for the request; error is nullopt when it succeeded.
    virtual void didComplete(const ZPRRequestToken& token, const std::optional<Error>& error) = 0;
};

// Carries out requests for the URLs it accepts. Threading: any thread.
class ZPRURLRequestHandler {
public:
    virtual ~ZPRURLRequestHandler() = default;
    virtual bool canHandleRequest(const URLRequest& request) = 0;
    // Starts the request and returns its token, or null when the handler can take no request
    // (invalidated). The delegate is held weakly: a delegate that goes away hears nothing more.
    virtual ZPRRequestToken sendRequest(const URLRequest& request, std::weak_ptr<ZPRURLRequestDelegate> delegate) = 0;
    // Stops the request; its delegate hears nothing more. Optional.
    virtual void cancelRequest(const ZPRRequestToken&) { }
    // Handlers with a higher priority are asked first.
    virtual float handlerPriority() const { return 0; }
};

// A built request body and, when known, its content type.
struct ZPRBodyResult {
    Data body;
    std::optional<std::string> contentType;
};

// Builds a request body from a body description the module's own rules do not cover (the blob
// module's "blob" bodies).
class ZPRNetworkingRequestHandler {
public:
    virtual ~ZPRNetworkingRequestHandler() = default;
    virtual bool canHandleNetworkingRequest(const dynamic& data) = 0;
    // The body, or nullopt when the hook cannot build it after all.
    virtual std::optional<ZPRBodyResult> handleNetworkingRequest(const dynamic& data) = 0;
};

// Turns a response's data into the value the script gets, for response types of its own.
class ZPRNetworkingResponseHandler {
public:
    virtual ~ZPRNetworkingResponseHandler() = default;
    virtual bool canHandleNetworkingResponse(const std::string& responseType) = 0;
    // The value to send, or nullopt to fall back to the module's own handling.
    virtual std::optional<dynamic> handleNetworkingResponse(const URLResponse& response, const Data& data) = 0;
};

// Error domain and codes of failed requests (the values the platform's URL errors use, so the
// script's time-out flag, code -1001, keeps its meaning).
inline constexpr std::string_view kURLErrorDomain = "URLErrorDomain";
inline constexpr int64_t kURLErrorCancelled = -999;
inline constexpr int64_t kURLErrorBadURL = -1000;
inline constexpr int64_t kURLErrorTimedOut = -1001;
inline constexpr int64_t kURLErrorUnsupportedURL = -1002;
inline constexpr int64_t kURLErrorCannotFindHost = -1003;
inline constexpr int64_t kURLErrorCannotConnectToHost = -1004;
inline constexpr int64_t kURLErrorNetworkConnectionLost = -1005;
inline constexpr int64_t kURLErrorHTTPTooManyRedirects = -1007;
inline constexpr int64_t kURLErrorResourceUnavailable = -1008;
inline constexpr int64_t kURLErrorBadServerResponse = -1011;
inline constexpr int64_t kURLErrorFileDoesNotExist = -1100;
inline constexpr int64_t kURLErrorSecureConnectionFailed = -1200;
inline constexpr int64_t kURLErrorCannotDecodeContentData = -1016;

} // namespace zephra
