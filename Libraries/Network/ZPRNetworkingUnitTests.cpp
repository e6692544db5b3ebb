// The module's pieces that need no server: gzip bodies, data URLs, base64, request heads, log
// text of URLs, and the task's rules for tokens and cancelling.

#include "Libraries/Network/ZPRCookieStore.h"
#include "Libraries/Network/ZPRDataRequestHandler.h"
#include "Libraries/Network/ZPRGzip.h"
#include "Libraries/Network/ZPRNetworkTask.h"
#include "Libraries/Network/ZPRNetworking.h"
#include "Zephra/Base/NativeModules/ZPRCallableJSModules.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <latch>

namespace zephra {
namespace {

std::string gunzip(const Data& compressed)
{
    z_stream stream {};
    inflateInit2(&stream, 31);
    std::string output(1 << 20, '\0');
    stream.next_in = const_cast<Bytef*>(compressed.bytes());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    int status = inflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? output : "<not gzip>";
}

TEST(ZPRGzip, CompressesOnceAndLeavesGzipAndEmptyBodiesAlone)
{
    // Larger than one 16 KiB output step, and not compressible, so the buffer must grow.
    std::string noise;
    uint32_t state = 1;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245 + 12345;
        noise += static_cast<char>(state >> 24);
    }
    for (const std::string& text : { std::string("hello"), noise }) {
        Result<Data> compressed = ZPRGzipData(Data(text));
        ASSERT_TRUE(compressed);
        ASSERT_GE(compressed->size(), 2u);
        EXPECT_EQ(compressed->bytes()[0], 0x1F);
        EXPECT_EQ(compressed->bytes()[1], 0x8B);
        EXPECT_EQ(gunzip(*compressed), text);
        // Already gzip: unchanged.
        Result<Data> again = ZPRGzipData(*compressed);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *compressed);
    }
    Result<Data> empty = ZPRGzipData(Data());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ZPRDataRequestHandler, DecodesDataURLs)
{
    struct Case {
        const char* url;
        std::optional<std::string> content;
    };
    const Case cases[] = {
        { "data:text/plain;base64,aGVsbG8=", "hello" },
        { "data:,a%20b", "a b" },
        { "data:text/plain;charset=utf-8,caf%C3%A9", "caf\xC3\xA9" },
        { "DATA:;BASE64,AAEC", std::string("\0\1\2", 3) },
        { "data:;base64,aGVsbG8", "hello" },
        { "data:;base64,a*b", std::nullopt },
        { "data:text/plain", std::nullopt },
        { "data:,%zz", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Result<Data> content = ZPRDataRequestHandler::decodeDataURL(c.url);
        ASSERT_EQ(content.ok(), c.content.has_value());
        if (content) {
            EXPECT_EQ(content->toString(), *c.content);
        }
    }
}

TEST(ZPRDataRequestHandler, Base64RoundTrips)
{
    for (size_t length = 0; length < 8; ++length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i)
            bytes += static_cast<char>(0xF0 + i);
        std::string text = ZPREncodeBase64(Data(bytes));
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(ZPRDecodeBase64(text)->toString(), bytes);
    }
    EXPECT_EQ(ZPREncodeBase64(Data(std::string("hello"))), "aGVsbG8=");
}

TEST(ZPRNetworking, RequestHeads)
{
    ZPRCookieStore cookies;
    cookies.setCookieFromHeader(*URL::parse("http://h.test/"), "a=1");
    cookies.setCookieFromHeader(*URL::parse("http://h.test/"), "b=2");
    dynamic query = dynamic::object("url", "http://h.test/x");
    query["method"] = "patch";
    query["withCredentials"] = true;
    query["timeout"] = 2500;
    dynamic headers = dynamic::object("X-Number", 42);
    headers["Cookie"] = "c=3";
    headers["X-Absent"] = nullptr;
    query["headers"] = headers;
    Result<URLRequest> request = ZPRNetworking::requestHeadForQuery(query, cookies);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "PATCH");
    EXPECT_EQ(request->headers.value("cookie"), "a=1; b=2; c=3");
    EXPECT_EQ(request->headers.value("X-Number"), "42");
    EXPECT_FALSE(request->headers.value("X-Absent"));
    EXPECT_DOUBLE_EQ(request->timeoutSeconds, 2.5);

    dynamic plain = dynamic::object("url", "http://h.test/x");
    Result<URLRequest> withoutCredentials = ZPRNetworking::requestHeadForQuery(plain, cookies);
    ASSERT_TRUE(withoutCredentials);
    EXPECT_EQ(withoutCredentials->method, "GET");
    EXPECT_FALSE(withoutCredentials->headers.value("Cookie"));
}

TEST(ZPRNetworking, BoundaryAlphabetAndLength)
{
    std::string boundary = ZPRNetworking::makeBoundary();
    EXPECT_EQ(boundary.size(), 70u);
    EXPECT_EQ(boundary.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."), std::string::npos);
    EXPECT_NE(boundary, ZPRNetworking::makeBoundary());
}

TEST(URLRequest, LogTextLeavesOutUserAndPassword)
{
    EXPECT_EQ(redactedURLText(*URL::parse("https://user:secret@h.test:8443/p?q=1")), "https://h.test:8443/p?q=1");
    EXPECT_EQ(redactedURLText(*URL::parse("https://h.test/p")), "https://h.test/p");
}

// A handler that answers with a token chosen by the test and reports only when told.
class ScriptedHandler : public ZPRURLRequestHandler {
public:
    bool canHandleRequest(const URLRequest&) override { return true; }
    ZPRRequestToken sendRequest(const URLRequest&, std::weak_ptr<ZPRURLRequestDelegate> delegate) override
    {
        m_delegate = delegate;
        return m_token;
    }
    void cancelRequest(const ZPRRequestToken&) override { ++cancels; }

    ZPRRequestToken m_token = std::make_shared<int>(1);
    std::weak_ptr<ZPRURLRequestDelegate> m_delegate;
    int cancels = 0;
};

TEST(ZPRNetworkTask, TokensAndCancelling)
{
    auto queue = SerialQueue::create("com.zephra.NetworkTaskTests");
    URLRequest request;
    request.url = URL::parse("http://h.test/");

    // A report naming another token finishes the task with an error, once.
    auto handler = std::make_shared<ScriptedHandler>();
    auto task = ZPRNetworkTask::create(request, handler, queue);
    std::vector<std::string> completions;
    std::latch completed(1);
    task->setCompletionBlock([&](const auto&, const Data&, const std::optional<Error>& error) {
        completions.push_back(error ? error->localizedDescription() : "none");
        completed.count_down();
    });
    task->start();
    EXPECT_EQ(task->status(), ZPRNetworkTask::Running);
    task->start(); // Logged and ignored.
    task->didReceiveData(std::make_shared<int>(2), Data(std::string("x")));
    completed.wait();
    queue->sync([] { });
    task->didComplete(handler->m_token, std::nullopt);
    queue->sync([] { });
    EXPECT_EQ(completions, (std::vector<std::string> { "Invalid request token." }));
    EXPECT_EQ(task->status(), ZPRNetworkTask::Finished);

    // A cancelled task tells its handler and reports nothing more.
    auto second = ZPRNetworkTask::create(request, handler, queue);
    EXPECT_EQ(second->requestID(), task->requestID() + 1);
    int reports = 0;
    second->setResponseBlock([&](const URLResponse&) { ++reports; });
    second->setCompletionBlock([&](const auto&, const Data&, const auto&) { ++reports; });
    second->start();
    second->cancel();
    EXPECT_EQ(handler->cancels, 1);
    second->didReceiveResponse(handler->m_token, URLResponse {});
    second->didComplete(handler->m_token, std::nullopt);
    queue->sync([] { });
    EXPECT_EQ(reports, 0);
}

// Takes every request and keeps its delegate, so the test decides when each one reports.
class HeldRequestsHandler : public ZPRURLRequestHandler {
public:
    bool canHandleRequest(const URLRequest&) override { return true; }
    ZPRRequestToken sendRequest(const URLRequest&, std::weak_ptr<ZPRURLRequestDelegate> delegate) override
    {
        std::lock_guard guard(lock);
        requests.push_back({ std::make_shared<int>(0), std::move(delegate) });
        return requests.back().token;
    }
    struct Held {
        ZPRRequestToken token;
        std::weak_ptr<ZPRURLRequestDelegate> delegate;
    };
    std::mutex lock;
    std::vector<Held> requests; // Guarded by lock.
};

// Reports that reach the module together go to the script in one call, in order, and an abort
// takes back the queued reports of its request.
TEST(ZPRNetworking, ReportsThatArriveTogetherReachTheScriptInOneCall)
{
    auto queue = SerialQueue::create("com.zephra.NetworkingBatchTests");
    auto handler = std::make_shared<HeldRequestsHandler>();
    auto module = std::make_shared<ZPRNetworking>([=](const auto&) { return ZPRNetworking::Handlers { handler }; }, std::make_shared<ZPRCookieStore>());
    module->setMethodQueue(queue);
    auto callable = std::make_shared<ZPRCallableJSModules>();
    std::mutex lock;
    std::vector<dynamic> calls; // The argument lists of the module's calls to the script; guarded by lock.
    callable->setBridgelessJSModuleMethodInvoker([&](const std::string&, const std::string&, const dynamic& arguments, std::function<void()>) {
        std::lock_guard guard(lock);
        calls.push_back(arguments);
    });
    module->setCallableJSModules(callable);

    std::vector<int64_t> ids;
    queue->sync([&] {
        for (int i = 0; i < 3; ++i) {
            dynamic query = dynamic::object("url", "http://h.test/" + std::to_string(i));
            module->sendRequest(JS::NativeNetworkingIOS::SpecSendRequestQuery(std::move(query)), [&](dynamic::Array arguments) { ids.push_back(arguments.at(0).getInt()); });
        }
    });
    queue->sync([] { }); // The requests start behind their building.
    ASSERT_EQ(ids.size(), 3u);
    std::vector<HeldRequestsHandler::Held> held;
    {
        std::lock_guard guard(handler->lock);
        held = handler->requests;
    }
    ASSERT_EQ(held.size(), 3u);

    // The queue is kept busy while every request reports; the second is aborted after its reports
    // came in but before they went out.
    std::latch reported(1);
    queue->async([&] { reported.wait(); });
    URLResponse response;
    response.url = URL::parse("http://h.test/");
    response.statusCode = 200;
    for (const auto& request : held) {
        auto delegate = request.delegate.lock();
        ASSERT_TRUE(delegate);
        delegate->didReceiveResponse(request.token, response);
        delegate->didReceiveData(request.token, Data(std::string("ok")));
    }
    queue->async([&] { module->abortRequest(static_cast<double>(ids[1])); });
    for (size_t i : { 0, 2 })
        held[i].delegate.lock()->didComplete(held[i].token, std::nullopt);
    reported.count_down();
    queue->sync([] { });
    queue->sync([] { });

    std::lock_guard guard(lock);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0][0], std::string(ZPRNetworking::kEventBatchName));
    std::vector<std::string> seen;
    for (const dynamic& event : calls[0][1].getArray())
        seen.push_back(event[0].getString() + " " + std::to_string(event[1][0].getInt()));
    auto first = std::to_string(ids[0]), third = std::to_string(ids[2]);
    EXPECT_EQ(seen, (std::vector<std::string> { "didReceiveNetworkResponse " + first, "didReceiveNetworkResponse " + third,
                        "didReceiveNetworkData " + first, "didCompleteNetworkResponse " + first, "didReceiveNetworkData " + third,
                        "didCompleteNetworkResponse " + third }));
    queue->sync([&] { module->invalidate(); });
}

} // namespace
} // namespace zephra
