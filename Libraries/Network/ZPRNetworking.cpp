/*
 * Turns a script's request description into a URL request, hands it to the highest-priority URL
 * request handler that accepts it, and reports the task's progress back to the script as events. A
 * request flows through sendRequest, then buildRequest (head in requestHeadForQuery, body in
 * processDataForHTTPQuery), then on the method queue either failRequest or startRequest, which
 * wires the task's blocks to events, records it in m_tasksByRequestID and starts it. Handler lists
 * are shared under m_handlersLock and queued events under m_eventsLock. emitEvent batches events,
 * flushEvents sends them, and abortRequest cancels a task and drops its queued events.
 */
#include "Libraries/Network/ZPRNetworking.h"

#include "Libraries/Network/ZPRCookieStore.h"
#include "Libraries/Network/ZPRDataRequestHandler.h"
#include "Libraries/Network/ZPRGzip.h"
#include "Libraries/Network/ZPRTextDecoding.h"
#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRModuleServices.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace zephra {

namespace {

// A batch of events for the script is sent once it holds this many events or this many bytes of
// text, without waiting for the rest of the queued work.
constexpr size_t kMaximumBatchEvents = 64;
// That is 65536 bytes, counted only from a string in the second slot of an event body, as
// emitEvent measures it.
constexpr size_t kMaximumBatchBytes = 64 * 1024;

// The modules that may carry out requests, by script name, when no provider is given: the
// registry answers by name only.
constexpr std::string_view kHandlerModuleNames[] = { "ImageLoader", "ImageStoreManager", "HTTPRequestHandler", "DataRequestHandler",
    "FileRequestHandler", "BlobModule" };

Error networkingError(std::string description)
{
    // Every error built here has domain ZPRErrorDomain and code 0, whatever went wrong.
    return Error::withDescription("ZPRErrorDomain", 0, std::move(description));
}

// CR, LF and NUL would end a header line early and let the rest pose as another field.
bool hasLineBreakOrNul(std::string_view text)
{
    // The explicit length 3 is needed: built from the bare literal, the view would stop at the NUL
    // and search only for CR and LF.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A header value as text: strings as they are, numbers and booleans written out.
std::optional<std::string> headerText(const dynamic& value)
{
    // Arrays, objects and null give nullopt, and callers skip such headers rather than fail.
    if (value.isString())
        return value.getString();
    if (value.isInt())
        return std::to_string(value.getInt());
    if (value.isDouble()) {
        double number = value.getDouble();
        // A whole-valued double is written as an integer, so 3.0 becomes "3" rather than a decimal
        // form; 2.5 falls through to the dynamic's own text.
        if (number == static_cast<double>(static_cast<int64_t>(number)))
            return std::to_string(static_cast<int64_t>(number));
        return value.asString();
    }
    if (value.isBool())
        return value.getBool() ? "1" : "0";
    return std::nullopt;
}

// Copies URL, method, headers and body; every other field of the request keeps its default value.
URLRequest requestFromConverted(const zephra::ZPRURLRequest& converted)
{
    URLRequest request;
    request.url = converted.url;
    request.method = converted.method;
    for (const auto& [name, value] : converted.headers)
        request.headers.set(name, value);
    if (converted.body)
        request.body = Data(*converted.body);
    return request;
}

} // namespace

std::vector<ZPRExportedMethod> ZPRNetworking::exportedMethods()
{
    using M = ZPRNetworking;
    // Each entry pairs a member with the signature the script calls it by; only these three
    // methods are reachable from the script.
    return {
        ZPRExport<&M::sendRequest, "sendRequest : (JS::NativeNetworkingIOS::SpecSendRequestQuery &)query callback : (ZPRResponseSenderBlock)responseSender">(),
        ZPRExport<&M::abortRequest, "abortRequest : (double)requestID">(),
        ZPRExport<&M::clearCookies, "clearCookies : (ZPRResponseSenderBlock)responseSender">(),
    };
}

// With no provider, handlers are looked up by name in the module registry, and cookies come from
// the shared store.
ZPRNetworking::ZPRNetworking()
    : ZPRNetworking(nullptr, ZPRCookieStore::shared())
{
}

// A non-null provider replaces the lookup by name entirely in handlersLocked.
ZPRNetworking::ZPRNetworking(HandlersProvider provider, std::shared_ptr<ZPRCookieStore> cookieStore)
    : ZPREventEmitter(DisabledObservation {})
    , m_handlersProvider(std::move(provider))
    , m_cookieStore(std::move(cookieStore))
{
}

ZPRNetworking::~ZPRNetworking() = default;

std::vector<std::string> ZPRNetworking::supportedEvents() const
{
    return { "didCompleteNetworkResponse", "didReceiveNetworkResponse", "didSendNetworkData", "didReceiveNetworkIncrementalData",
        "didReceiveNetworkDataProgress", "didReceiveNetworkData" };
}

// Building the request: URL, method, cookies, headers, time-out, tracking name, then the body.
Result<URLRequest> ZPRNetworking::requestHeadForQuery(const dynamic& query, ZPRCookieStore& cookieStore)
{
    // Only the head is built here; the body is added later by buildRequest, possibly after the
    // fetch of another URL.
    URLRequest request;
    // 1. URL.
    request.url = ZPRConvert::NSURL(query.getDefault("url"));
    // A missing or unconvertible URL fails the whole request before anything else is read.
    if (!request.url)
        return networkingError("The request has no valid URL.");
    // 2. Method.
    const dynamic& method = query.getDefault("method");
    // A non-string or empty method leaves the request's default; a given one is upper-cased, so
    // "post" is sent as "POST".
    if (method.isString() && !method.getString().empty()) {
        request.method = method.getString();
        for (char& c : request.method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A method holding a space or a line break is refused; for example "GET X" fails here rather
    // than being sent.
    if (hasLineBreakOrNul(request.method) || request.method.find(' ') != std::string::npos)
        return networkingError("The request method \"" + request.method + "\" is not valid.");
    // 3. Cookies, when the request carries credentials.
    request.handlesCookies = query.getDefault("withCredentials").isBool() && query.getDefault("withCredentials").getBool();
    if (request.handlesCookies) {
        if (auto cookies = cookieStore.cookieHeaderForURL(*request.url))
            request.headers.set("Cookie", *cookies);
    }
    // 4. Headers, added to what is there (a script's Cookie joins the stored ones).
    const dynamic& headers = query.getDefault("headers");
    if (headers.isObject()) {
        for (const auto& [name, value] : headers.items()) {
            std::string fieldName = name;
            std::optional<std::string> text = headerText(value);
            if (!text)
                continue;
            // A colon in a name would end the field name early; values of unsupported type were
            // already skipped, so they cannot fail this check.
            if (fieldName.empty() || hasLineBreakOrNul(fieldName) || fieldName.find(':') != std::string::npos || hasLineBreakOrNul(*text))
                return networkingError("The request header \"" + fieldName + "\" has a name or value that is not allowed.");
            // A script Cookie is joined to stored ones: stored "a=1" and script "b=2" give "a=1;
            // b=2". Without stored cookies it is added as any other field.
            if (equalsIgnoringASCIICase(fieldName, "Cookie") && request.headers.value("Cookie"))
                request.headers.set("Cookie", *request.headers.value("Cookie") + "; " + *text);
            else
                request.headers.add(fieldName, *text);
        }
    }
    // 5. Time-out, given in milliseconds.
    const dynamic& timeout = query.getDefault("timeout");
    // Milliseconds become seconds: 1500 gives 1.5. Zero, negative or non-numeric values keep the
    // default time-out.
    if (timeout.isNumber() && timeout.asDouble() > 0)
        request.timeoutSeconds = timeout.asDouble() / 1000;
    // 6. Tracking name.
    const dynamic& data = query.getDefault("data");
    // The value is copied as given; the rest of the data object is read as the body later.
    if (data.isObject() && data.contains("trackingName"))
        request.properties["trackingName"] = data["trackingName"];
    return request;
}

// A failed head is reported at once; otherwise the completion runs whenever the body is ready,
// which for a uri body is after its fetch ends.
void ZPRNetworking::buildRequest(const dynamic& query, std::function<void(Result<URLRequest>)> completion)
{
    Result<URLRequest> head = requestHeadForQuery(query, *m_cookieStore);
    if (!head) {
        completion(head.error());
        return;
    }
    // 7. The body.
    auto request = std::make_shared<URLRequest>(std::move(head.value()));
    processDataForHTTPQuery(query.getDefault("data"), [request, completion](const std::optional<Error>& error, const std::optional<ZPRBodyResult>& result) -> std::function<void()> {
        if (error) {
            ZPRLogError("Error processing request body: %s", error->localizedDescription().c_str());
            completion(Error::withDescription(error->domain(), error->code(), "Error processing request body: " + error->localizedDescription()));
            return nullptr;
        }
        if (result) {
            request->body = result->body;
            std::optional<std::string> contentType = request->headers.value("Content-Type");
            // A multipart type always wins, since it carries the boundary the body was framed
            // with; any other type only fills an absent or empty Content-Type. So a script
            // "text/plain" stays, even for a uri body of type image/png.
            if (result->contentType && (result->contentType->starts_with("multipart") || !contentType || contentType->empty()))
                request->headers.set("Content-Type", *result->contentType);
        }
        // Only the exact value "gzip" compresses; "GZIP" or "gzip, br" leave the body as it is.
        if (request->headers.value("Content-Encoding") == std::optional<std::string>("gzip")) {
            Result<Data> compressed = ZPRGzipData(request->body);
            if (!compressed) {
                ZPRLogError("%s", compressed.error().localizedDescription().c_str());
                completion(compressed.error());
                return nullptr;
            }
            request->body = std::move(compressed.value());
            // Content-Length is rewritten to the compressed size, replacing any length the script
            // gave for the raw body.
            request->headers.set("Content-Length", std::to_string(request->body.size()));
        }
        completion(std::move(*request));
        return nullptr;
    });
}

// Returns what the callback returns, except for a uri body, which returns a closure that cancels
// the fetch. The checks run in order, so data holding both "string" and "base64" is sent as the
// string.
std::function<void()> ZPRNetworking::processDataForHTTPQuery(const dynamic& data, BodyCallback callback)
{
    // 1. No description.
    if (!data.isObject())
        return callback(std::nullopt, std::nullopt);
    // 2. A hook that takes the whole description.
    std::vector<std::shared_ptr<ZPRNetworkingRequestHandler>> hooks;
    {
        std::lock_guard guard(m_handlersLock);
        // Copied so the lock is not held while hooks run; hooks added or removed meanwhile do not
        // affect this request.
        hooks = m_requestHandlers;
    }
    for (const auto& hook : hooks) {
        if (hook->canHandleNetworkingRequest(data)) {
            // A hook that claims the data but returns nothing passes it on to later hooks and then
            // to the built-in kinds below.
            if (auto result = hook->handleNetworkingRequest(data))
                return callback(std::nullopt, result);
        }
    }
    // 3. Text, sent as UTF-8.
    if (const dynamic* text = data.get_ptr("string"); text && text->isString())
        return callback(std::nullopt, ZPRBodyResult { Data(text->getString()), std::nullopt });
    // 4. Base64.
    if (const dynamic* base64 = data.get_ptr("base64"); base64 && base64->isString()) {
        // Bad base64 fails the request instead of sending no body.
        std::optional<Data> bytes = ZPRDecodeBase64(base64->getString());
        if (!bytes)
            return callback(networkingError("The request body is not valid base64."), std::nullopt);
        return callback(std::nullopt, ZPRBodyResult { std::move(*bytes), std::nullopt });
    }
    // 5. The content of another URL, fetched first.
    if (const dynamic* uri = data.get_ptr("uri"); uri && !uri->isNull()) {
        std::optional<zephra::ZPRURLRequest> converted = ZPRConvert::NSURLRequest(*uri);
        if (!converted)
            return callback(networkingError("The request body's uri is not a valid URL."), std::nullopt);
        // Holds whatever the outer callback returns once the fetch ends, so the cancel closure
        // below can run it too.
        auto kept = std::make_shared<std::function<void()>>();
        std::shared_ptr<ZPRNetworkTask> task = networkTaskWithRequest(requestFromConverted(*converted),
            [callback, kept](const std::optional<URLResponse>& response, const Data& body, const std::optional<Error>& error) {
                std::optional<ZPRBodyResult> result;
                // A result is given when there are bytes, or on success with a response even if
                // the body is empty; an error with no bytes gives none.
                if (!body.isEmpty() || (!error && response))
                    result = ZPRBodyResult { body, response ? response->mimeType : std::nullopt };
                *kept = callback(error, result);
            });
        // No handler for the uri fails the request at once; the task is never created, so nothing
        // is started.
        if (!task)
            return callback(networkingError("No suitable URL request handler found for the request body's uri " + redactedURLText(converted->url)), std::nullopt);
        task->start();
        // Cancelling drops the task's blocks, so after this the fetch completion never runs; kept
        // is only set if it already did.
        return [task, kept] {
            task->cancel();
            if (*kept)
                (*kept)();
        };
    }
    // 6. Multipart form data.
    if (const dynamic* formData = data.get_ptr("formData"); formData && formData->isArray()) {
        // Copied because processFormData rewrites uris and processNextPart consumes the list from
        // the front.
        std::vector<dynamic> parts(formData->getArray().begin(), formData->getArray().end());
        processFormData(std::move(parts), std::move(callback));
        return nullptr;
    }
    // 7. Anything else: no body.
    return callback(std::nullopt, std::nullopt);
}

std::string ZPRNetworking::makeBoundary()
{
    // Sixty-five characters, so pick ranges over 0 to 64.
    static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
    // One generator per thread, seeded once, so concurrent calls need no lock.
    thread_local std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<size_t> pick(0, kCharacters.size() - 1);
    // Seventy characters, the longest boundary MIME allows, which makes a clash with part content
    // unlikely.
    std::string boundary(70, ' ');
    for (char& c : boundary)
        c = kCharacters[pick(generator)];
    return boundary;
}

// Multipart form data: each part as a body description, in order, framed by the boundary.
void ZPRNetworking::processFormData(std::vector<dynamic> parts, BodyCallback callback)
{
    // 1. No parts.
    if (parts.empty()) {
        callback(std::nullopt, std::nullopt);
        return;
    }
    auto form = std::make_shared<FormData>();
    form->boundary = makeBoundary();
    // 3. "ph:" asset URLs go to the upload variant of their handler.
    for (dynamic& part : parts) {
        if (const dynamic* uri = part.get_ptr("uri"); uri && uri->isString() && uri->getString().size() >= 3
            && equalsIgnoringASCIICase(std::string_view(uri->getString()).substr(0, 3), "ph:"))
            part["uri"] = "ph-upload" + uri->getString().substr(2);
    }
    form->parts = std::move(parts);
    form->callback = std::move(callback);
    // 4. One part after another.
    processNextPart(std::move(form));
}

// Needs a non-empty list, as it reads the front. Each part goes through processDataForHTTPQuery,
// so a part may be text, base64, a uri or nested form data.
void ZPRNetworking::processNextPart(std::shared_ptr<FormData> form)
{
    dynamic part = form->parts.front();
    processDataForHTTPQuery(part, [form, part, weakThis = weak_from_this()](const std::optional<Error>& error, const std::optional<ZPRBodyResult>& result) -> std::function<void()> {
        if (error) {
            form->callback(error, std::nullopt);
            return nullptr;
        }
        // For boundary B and a text part "hello" this builds "--B\r\n", the headers, "\r\n",
        // "hello\r\n"; the last part is followed by "--B--\r\n".
        form->body += "--" + form->boundary + "\r\n";
        ZPRHTTPHeaders headers;
        if (const dynamic* given = part.get_ptr("headers"); given && given->isObject()) {
            for (const auto& [name, value] : given->items()) {
                if (auto text = headerText(value))
                    headers.set(name, *text);
            }
        }
        // The body's own type is set after the part's given headers.
        if (result && result->contentType)
            headers.set("content-type", *result->contentType);
        for (const auto& [name, value] : headers.fields())
            form->body += name + ": " + value + "\r\n";
        form->body += "\r\n";
        if (result)
            form->body += result->body.stringView();
        form->body += "\r\n";
        // Removed only after the part is framed, so front() in the next call is the following
        // part.
        form->parts.erase(form->parts.begin());
        if (!form->parts.empty()) {
            if (auto self = weakThis.lock())
                self->processNextPart(form);
            return nullptr;
        }
        form->body += "--" + form->boundary + "--\r\n";
        form->callback(std::nullopt, ZPRBodyResult { Data(std::move(form->body)), "multipart/form-data; boundary=" + form->boundary });
        return nullptr;
    });
}

// The caller must hold m_handlersLock. The list is built once and cached until invalidate resets
// it.
ZPRNetworking::Handlers& ZPRNetworking::handlersLocked()
{
    if (m_handlers)
        return *m_handlers;
    Handlers handlers;
    std::shared_ptr<ZPRModuleRegistry> registry = moduleRegistry();
    if (m_handlersProvider) {
        handlers = m_handlersProvider(registry);
    } else if (registry) {
        for (std::string_view name : kHandlerModuleNames) {
            // ExistingOnly: a module not yet created is not added, and not created here.
            auto module = registry->moduleForName(std::string(name), ZPRModuleLookup::ExistingOnly);
            if (auto handler = std::dynamic_pointer_cast<ZPRURLRequestHandler>(module))
                handlers.push_back(std::move(handler));
        }
    }
    // Highest priority first; the stable sort keeps equal priorities in the order they were found.
    std::stable_sort(handlers.begin(), handlers.end(), [](const auto& a, const auto& b) { return a->handlerPriority() > b->handlerPriority(); });
    m_handlers = std::move(handlers);
    return *m_handlers;
}

std::shared_ptr<ZPRURLRequestHandler> ZPRNetworking::handlerForRequest(const URLRequest& request)
{
    if (!request.url)
        return nullptr;
    // Copied under the lock, then asked outside it; the first handler in priority order that
    // accepts the request wins.
    Handlers handlers;
    {
        std::lock_guard guard(m_handlersLock);
        handlers = handlersLocked();
    }
    for (const auto& handler : handlers) {
        if (handler->canHandleRequest(request))
            return handler;
    }
    return nullptr;
}

bool ZPRNetworking::canHandleRequest(const URLRequest& request)
{
    return handlerForRequest(request) != nullptr;
}

// Returns nullptr when no handler accepts. The task is not started; its blocks run on the method
// queue, and the caller starts it.
std::shared_ptr<ZPRNetworkTask> ZPRNetworking::networkTaskWithRequest(URLRequest request, ZPRNetworkTask::CompletionBlock completion)
{
    std::shared_ptr<ZPRURLRequestHandler> handler = handlerForRequest(request);
    if (!handler)
        return nullptr;
    auto task = ZPRNetworkTask::create(std::move(request), std::move(handler), methodQueue());
    task->setCompletionBlock(std::move(completion));
    return task;
}

void ZPRNetworking::sendRequest(const JS::NativeNetworkingIOS::SpecSendRequestQuery& queryArgument, ZPRResponseSenderBlock callback)
{
    const dynamic& query = queryArgument.value();
    const dynamic& typeValue = query.getDefault("responseType");
    // Defaults to "text" when absent or not a string; incremental updates need a boolean true.
    std::string responseType = typeValue.isString() ? typeValue.getString() : "text";
    bool incrementalUpdates = query.getDefault("incrementalUpdates").isBool() && query.getDefault("incrementalUpdates").getBool();
    buildRequest(query, [weakThis = weak_from_this(), responseType, incrementalUpdates, callback](Result<URLRequest> request) {
        auto self = weakThis.lock();
        // If the module is gone, the script gets no id and no event for this request.
        if (!self)
            return;
        auto queue = self->methodQueue();
        // Posted to the method queue, so startRequest and its map update run there whether the
        // body was ready at once or came from a fetch.
        auto proceed = [weakThis, request = std::move(request), responseType, incrementalUpdates, callback]() mutable {
            auto self = weakThis.lock();
            if (!self)
                return;
            if (!request)
                self->failRequest(request.error(), callback);
            else
                self->startRequest(std::move(request.value()), responseType, incrementalUpdates, callback);
        };
        // The completion runs on the method queue, later, as a body fetched from a URL does.
        if (queue)
            queue->async(std::move(proceed));
        else
            proceed();
    });
}

void ZPRNetworking::failRequest(const Error& error, const ZPRResponseSenderBlock& callback)
{
    // A fresh id, so the script has an id to match the completion event against even though no
    // task exists.
    int64_t requestID = ZPRNetworkTask::takeRequestID();
    if (callback)
        callback({ dynamic(requestID) });
    // Only a completion event is sent, with no response or data events before it.
    emitEvent("didCompleteNetworkResponse", dynamic::array(requestID, error.localizedDescription(), error.code() == kURLErrorTimedOut));
}

void ZPRNetworking::startRequest(URLRequest request, const std::string& responseType, bool incrementalUpdates, ZPRResponseSenderBlock callback)
{
    // 1. The task.
    std::string urlText = redactedURLText(*request.url);
    std::weak_ptr<ZPRNetworking> weakThis = weak_from_this();
    // Incremental text applies only to the "text" type; other types with incremental updates get
    // progress events instead.
    bool incrementalText = incrementalUpdates && responseType == "text";
    auto task = networkTaskWithRequest(std::move(request), nullptr);
    if (!task) {
        ZPRLogError("No suitable URL request handler found for %s", urlText.c_str());
        failRequest(networkingError("No suitable URL request handler found for " + urlText), callback);
        return;
    }
    int64_t requestID = task->requestID();
    std::weak_ptr<ZPRNetworkTask> weakTask = task;

    // 2. Blocks.
    task->setUploadProgressBlock([weakThis, requestID](int64_t progress, int64_t total) {
        if (auto self = weakThis.lock())
            self->emitEvent("didSendNetworkData", dynamic::array(requestID, progress, total));
    });
    task->setResponseBlock([weakThis, requestID](const URLResponse& response) {
        auto self = weakThis.lock();
        if (!self)
            return;
        // A response that is not HTTP is reported as status 200, with only a Content-Type taken
        // from its mime type.
        int status = 200;
        dynamic headers = dynamic::object();
        if (response.isHTTP()) {
            status = *response.statusCode;
            headers = response.headers.toDynamic();
        } else if (response.mimeType) {
            headers["Content-Type"] = *response.mimeType;
        }
        dynamic url = response.url ? dynamic(response.url->absoluteString()) : dynamic(nullptr);
        self->emitEvent("didReceiveNetworkResponse", dynamic::array(requestID, status, std::move(headers), std::move(url)));
    });
    // The bytes of a character split between chunks, for incremental text.
    auto carry = std::make_shared<std::vector<uint8_t>>();
    // Set before any check, so it keeps the latest progress even when a chunk fails to decode.
    auto received = std::make_shared<int64_t>(0);
    if (incrementalText) {
        // Chunks go only to the incremental block, so the task need not hold the whole body.
        task->setKeepsData(false);
        task->setIncrementalDataBlock([weakThis, weakTask, requestID, carry, received](const Data& chunk, int64_t progress, int64_t total) {
            *received = progress;
            auto self = weakThis.lock();
            auto task = weakTask.lock();
            if (!self || !task)
                return;
            std::optional<std::string> text = ZPRDecodeTextData(chunk, task->response(), carry.get());
            if (!text) {
                ZPRLogWarn("Received data was not a string, or was not a recognised encoding.");
                return;
            }
            // Bytes still carried are counted once, with the text they become.
            int64_t decoded = progress - static_cast<int64_t>(carry->size());
            self->emitEvent("didReceiveNetworkIncrementalData", dynamic::array(requestID, std::move(*text), decoded, total));
        });
    } else if (incrementalUpdates) {
        task->setDownloadProgressBlock([weakThis, requestID](int64_t progress, int64_t total) {
            if (auto self = weakThis.lock())
                self->emitEvent("didReceiveNetworkDataProgress", dynamic::array(requestID, progress, total));
        });
    }
    task->setCompletionBlock([weakThis, requestID, responseType, incrementalText, carry, received](const std::optional<URLResponse>& response, const Data& data, const std::optional<Error>& error) {
        auto self = weakThis.lock();
        if (!self)
            return;
        // Without incremental text the whole body goes through sendData before the completion
        // event.
        if (!incrementalText) {
            self->sendData(data, responseType, response, requestID);
        } else if (!carry->empty()) {
            // A body that ends inside a character: its bytes become text rather than vanish.
            Data rest(carry->data(), carry->size());
            int64_t total = response ? response->expectedContentLength : -1;
            // Decoded without a carry buffer, so a trailing partial character is not held back; a
            // failed decode is sent as empty text.
            std::optional<std::string> text = ZPRDecodeTextData(rest, response, nullptr);
            self->emitEvent("didReceiveNetworkIncrementalData", dynamic::array(requestID, text.value_or(""), *received, total));
        }
        dynamic description = error ? dynamic(error->localizedDescription()) : dynamic(nullptr);
        bool timedOut = error && error->code() == kURLErrorTimedOut;
        self->emitEvent("didCompleteNetworkResponse", dynamic::array(requestID, std::move(description), timedOut));
        // Erased after the completion event is queued; the task itself stays alive through its own
        // self-reference until it ends.
        self->m_tasksByRequestID.erase(requestID);
    });

    // 3. Known by id, and the script told the id.
    m_tasksByRequestID[requestID] = task;
    if (callback)
        callback({ dynamic(requestID) });
    // 4. Start.
    task->start();
}

// The first hook that accepts the response type decides: its value is sent, or if it gives none,
// the built-in handling runs. Later hooks are never asked.
void ZPRNetworking::sendData(const Data& data, const std::string& responseType, const std::optional<URLResponse>& response, int64_t requestID)
{
    std::vector<std::shared_ptr<ZPRNetworkingResponseHandler>> hooks;
    {
        std::lock_guard guard(m_handlersLock);
        hooks = m_responseHandlers;
    }
    for (const auto& hook : hooks) {
        if (!hook->canHandleNetworkingResponse(responseType))
            continue;
        if (auto value = hook->handleNetworkingResponse(response.value_or(URLResponse {}), data)) {
            emitEvent("didReceiveNetworkData", dynamic::array(requestID, std::move(*value)));
            return;
        }
        break;
    }
    // An empty body sends no data event; the script then gets only the completion.
    if (data.isEmpty())
        return;
    if (responseType == "text") {
        std::optional<std::string> text = ZPRDecodeTextData(data, response, nullptr);
        if (!text) {
            ZPRLogWarn("Received data was not a string, or was not a recognised encoding.");
            return;
        }
        emitEvent("didReceiveNetworkData", dynamic::array(requestID, std::move(*text)));
    } else if (responseType == "base64") {
        emitEvent("didReceiveNetworkData", dynamic::array(requestID, ZPREncodeBase64(data)));
    } else {
        // A type such as "blob" that no hook accepted sends no data event, only this warning.
        ZPRLogWarn("Invalid responseType: %s", responseType.c_str());
    }
}

void ZPRNetworking::abortRequest(double requestID)
{
    // The script's double id is truncated to an integer; an unknown or already finished id is
    // ignored.
    auto found = m_tasksByRequestID.find(static_cast<int64_t>(requestID));
    if (found == m_tasksByRequestID.end())
        return;
    std::shared_ptr<ZPRNetworkTask> task = std::move(found->second);
    // Erased before cancel, and cancel drops the task's blocks, so no completion event follows the
    // abort.
    m_tasksByRequestID.erase(found);
    task->cancel();
    // Removes only events still waiting in the batch; ones already flushed have reached the
    // script.
    dropEventsOf(static_cast<int64_t>(requestID));
}

void ZPRNetworking::emitEvent(std::string_view name, dynamic body)
{
    // The text of a data event is what weighs.
    size_t bytes = body.isArray() && body.size() > 1 && body[1].isString() ? body[1].getString().size() : 0;
    bool flushNow = false;
    bool schedule = false;
    {
        std::lock_guard guard(m_eventsLock);
        m_pendingEvents.push_back(dynamic::array(name, std::move(body)));
        m_pendingEventBytes += bytes;
        // A full batch goes at once: the script works on it while the next one gathers, rather
        // than waiting for all the work queued here.
        flushNow = m_pendingEvents.size() >= kMaximumBatchEvents || m_pendingEventBytes >= kMaximumBatchBytes;
        // At most one flush is scheduled at a time; later events before it runs simply join the
        // pending list.
        schedule = !flushNow && !m_eventFlushScheduled;
        m_eventFlushScheduled = m_eventFlushScheduled || schedule;
    }
    if (flushNow) {
        flushEvents();
        return;
    }
    if (!schedule)
        return;
    // Behind the work already queued: the reports that came in with this one join it.
    auto queue = methodQueue();
    if (!queue) {
        // Without a queue the event is sent at once.
        flushEvents();
        return;
    }
    // A full batch flushed earlier may leave this scheduled flush with nothing to send, which
    // flushEvents allows.
    queue->async([weakThis = weak_from_this()] {
        auto self = weakThis.lock();
        if (!self)
            return;
        {
            std::lock_guard guard(self->m_eventsLock);
            self->m_eventFlushScheduled = false;
        }
        self->flushEvents();
    });
}

void ZPRNetworking::flushEvents()
{
    dynamic events = dynamic::array();
    {
        std::lock_guard guard(m_eventsLock);
        // Swapped out under the lock and sent outside it, so events emitted during sending start a
        // new batch.
        std::swap(events, m_pendingEvents);
        m_pendingEventBytes = 0;
    }
    if (events.empty())
        return;
    if (events.size() == 1) {
        dynamic& event = events[0];
        // A lone event goes under its own name; more are sent as one batch event whose body is the
        // list of [name, body] pairs.
        sendEventWithName(event[0].getString(), std::move(event[1]));
        return;
    }
    sendEventWithName(std::string(kEventBatchName), std::move(events));
}

void ZPRNetworking::dropEventsOf(int64_t requestID)
{
    std::lock_guard guard(m_eventsLock);
    auto& events = m_pendingEvents.getArray();
    std::erase_if(events, [requestID](const dynamic& event) {
        const dynamic& body = event[1];
        // Pending entries are [name, body], and each body here starts with its request id; bodies
        // of other shapes are kept.
        return body.isArray() && !body.empty() && body[0].isInt() && body[0].getInt() == requestID;
    });
}

void ZPRNetworking::clearCookies(ZPRResponseSenderBlock callback)
{
    // Reports the flag that the store's clear returns.
    bool hadCookies = m_cookieStore->clear();
    if (callback)
        callback({ dynamic(hadCookies) });
}

void ZPRNetworking::addRequestHandler(std::shared_ptr<ZPRNetworkingRequestHandler> handler)
{
    std::lock_guard guard(m_handlersLock);
    m_requestHandlers.push_back(std::move(handler));
}

void ZPRNetworking::removeRequestHandler(const std::shared_ptr<ZPRNetworkingRequestHandler>& handler)
{
    std::lock_guard guard(m_handlersLock);
    // Removes every entry equal to this pointer; a request already iterating a copied list still
    // calls it.
    std::erase(m_requestHandlers, handler);
}

void ZPRNetworking::addResponseHandler(std::shared_ptr<ZPRNetworkingResponseHandler> handler)
{
    std::lock_guard guard(m_handlersLock);
    m_responseHandlers.push_back(std::move(handler));
}

void ZPRNetworking::removeResponseHandler(const std::shared_ptr<ZPRNetworkingResponseHandler>& handler)
{
    std::lock_guard guard(m_handlersLock);
    // Response hooks are matched by pointer too, and a sendData already running keeps its own
    // copy.
    std::erase(m_responseHandlers, handler);
}

void ZPRNetworking::invalidate()
{
    // The emitter is invalidated first; tasks are then taken out under the lock and cancelled
    // outside it.
    ZPREventEmitter::invalidate();
    std::map<int64_t, std::shared_ptr<ZPRNetworkTask>> tasks;
    {
        std::lock_guard guard(m_handlersLock);
        tasks.swap(m_tasksByRequestID);
        // Dropping the cache makes the next lookup rebuild the handler list from the provider or
        // the registry.
        m_handlers.reset();
        m_requestHandlers.clear();
        m_responseHandlers.clear();
    }
    for (auto& [requestID, task] : tasks)
        task->cancel();
}

} // namespace zephra
