// The "Networking" module against a real HTTP and HTTPS server on the loopback address: the module
// runs on its own serial queue with the http, data and file handlers, and its events are recorded
// as the script would receive them.

#include "Libraries/Network/ZPRCookieStore.h"
#include "Libraries/Network/ZPRDataRequestHandler.h"
#include "Libraries/Network/ZPRFileRequestHandler.h"
#include "Libraries/Network/ZPRHTTPRequestHandler.h"
#include "Libraries/Network/ZPRMultipartDataTask.h"
#include "Libraries/Network/ZPRNetworking.h"
#include "LoopbackServer.h"
#include "Zephra/Base/NativeModules/ZPRCallableJSModules.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <mutex>

namespace zephra {
namespace {

using testing_support::LoopbackServer;

// One event as the script would receive it; for request events the body is an array whose first
// element is the request id.
struct Event {
    std::string name;
    dynamic body;
};

// Each test gets its own server, cookie store, HTTP handler, module and serial queue. The module's
// emitted events are appended to m_events under m_lock, and m_changed wakes waitFor.
class NetworkingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An assertion failure here skips the test body, so no test runs without a server.
        ASSERT_TRUE(m_server.isRunning()) << "the loopback server did not start";
        // Points the extra-authority variable at the server's CA file before any request is made;
        // HTTPSUsesHTTP2AndVerifiesTheServer unsets it to show that the server is then refused.
        setenv(std::string(kExtraCertificateAuthorityVariable).c_str(), m_server.certificateAuthorityFile().c_str(), 1);
        m_http = std::make_shared<ZPRHTTPRequestHandler>(m_cookies);
        // A copy of the shared pointer, so the factory lambda holds the handler by value instead
        // of capturing this.
        auto http = m_http;
        auto data = std::make_shared<ZPRDataRequestHandler>();
        auto file = std::make_shared<ZPRFileRequestHandler>();
        // The factory ignores its argument and returns the same three handlers on each call; the
        // module and the HTTP handler share m_cookies, so cookies stored by requests are the ones
        // clearCookies removes.
        m_module = std::make_shared<ZPRNetworking>([=](const auto&) { return ZPRNetworking::Handlers { http, data, file }; }, m_cookies);
        m_module->setMethodQueue(m_queue);
        // The invoker may run on a thread other than the test's, so m_events is changed only under
        // m_lock.
        m_callable->setBridgelessJSModuleMethodInvoker([this](const std::string&, const std::string&, const dynamic& arguments, std::function<void()>) {
            std::lock_guard guard(m_lock);
            const std::string& name = arguments[0].getString();
            // A batch is heard as its events, in order, as the script's side emits them.
            if (name == ZPRNetworking::kEventBatchName) {
                for (const dynamic& event : arguments[1].getArray())
                    m_events.push_back({ event[0].getString(), event[1] });
            } else {
                // Events without a payload are recorded with a null body.
                m_events.push_back({ name, arguments.size() > 1 ? arguments[1] : dynamic(nullptr) });
            }
            // Notified after each change; waitFor checks its predicate again each time it wakes.
            m_changed.notify_all();
        });
        m_module->setCallableJSModules(m_callable);
    }

    void TearDown() override
    {
        // Runs invalidate on the method queue and waits for it, so it comes after any queued work
        // and before the fixture's members are destroyed; the HTTP handler is invalidated after
        // the module.
        if (m_module)
            m_queue->sync([this] { m_module->invalidate(); });
        if (m_http)
            m_http->invalidate();
    }

    // Sends the query from the method queue; the id the script would be called back with.
    int64_t send(dynamic query)
    {
        std::optional<int64_t> requestID;
        std::latch answered(1);
        // The lambdas capture locals by reference; this works because answered.wait below blocks
        // until the callback has run.
        m_queue->async([&] {
            m_module->sendRequest(JS::NativeNetworkingIOS::SpecSendRequestQuery(std::move(query)), [&](dynamic::Array arguments) {
                // The callback's first argument is the new request's id.
                requestID = arguments.at(0).getInt();
                answered.count_down();
            });
        });
        answered.wait();
        return *requestID;
    }

    // Waits until an event matches; false after a generous limit (a hang is a failure).
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& done)
    {
        std::unique_lock guard(m_lock);
        // The predicate is checked under the lock before waiting and after each wake-up; after 30
        // seconds this returns the predicate's last result.
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return done(m_events); });
    }

    // Every event of the request, once it has completed.
    std::vector<Event> eventsUntilComplete(int64_t requestID)
    {
        // EXPECT rather than ASSERT, so a timeout is reported and the events seen so far are still
        // returned for the caller's checks.
        EXPECT_TRUE(waitFor([&](const auto& events) {
            return std::any_of(events.begin(), events.end(), [&](const Event& event) {
                return event.name == "didCompleteNetworkResponse" && event.body[0].getInt() == requestID;
            });
        })) << "request " << requestID << " did not complete";
        return eventsOf(requestID);
    }

    std::vector<Event> eventsOf(int64_t requestID)
    {
        std::lock_guard guard(m_lock);
        std::vector<Event> mine;
        for (const Event& event : m_events) {
            // Skips events whose body is not an array, such as payload-less events recorded with a
            // null body.
            if (event.body.isArray() && event.body[0].getInt() == requestID)
                mine.push_back(event);
        }
        return mine;
    }

    // Returns the first event with that name; the pointer is valid only while the vector it points
    // into lives.
    static const Event* find(const std::vector<Event>& events, std::string_view name)
    {
        for (const Event& event : events) {
            if (event.name == name)
                return &event;
        }
        return nullptr;
    }

    // The completed request's error text, or null.
    static dynamic completionError(const std::vector<Event>& events)
    {
        const Event* completion = find(events, "didCompleteNetworkResponse");
        // Without a completion this returns the text "no completion", so isNull checks fail and
        // substring checks show that text instead of crashing; a successful request's error slot
        // is null.
        return completion ? completion->body[1] : dynamic("no completion");
    }

    // The body /echo saw and its headers.
    static nlohmann::json echoed(const std::vector<Event>& events)
    {
        const Event* data = find(events, "didReceiveNetworkData");
        // /echo answers with JSON describing the request it received; this throws if the data is
        // not JSON, and returns a null json when there is no data event.
        return data ? nlohmann::json::parse(data->body[1].getString()) : nlohmann::json();
    }

    bool clearCookies()
    {
        bool hadCookies = false;
        // Runs on the method queue and waits for it; the callback's first argument says whether
        // there were any cookies to clear.
        m_queue->sync([&] { m_module->clearCookies([&](dynamic::Array arguments) { hadCookies = arguments.at(0).getBool(); }); });
        return hadCookies;
    }

    // Declared first, so the server starts before the other members are built and stops after they
    // are destroyed.
    LoopbackServer m_server;
    std::shared_ptr<ZPRCookieStore> m_cookies = std::make_shared<ZPRCookieStore>();
    std::shared_ptr<ZPRHTTPRequestHandler> m_http;
    std::shared_ptr<ZPRNetworking> m_module;
    std::shared_ptr<SerialQueue> m_queue = SerialQueue::create("com.zephra.NetworkingQueue");
    std::shared_ptr<ZPRCallableJSModules> m_callable = std::make_shared<ZPRCallableJSModules>();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events; // Guarded by m_lock.
};

dynamic obj(std::initializer_list<std::pair<std::string, dynamic>> entries)
{
    dynamic result = dynamic::object();
    for (const auto& [key, value] : entries)
        result[key] = value;
    return result;
}

// Defaults to a GET with a text response and no headers; keys in extra replace the defaults, so
// {"method", "POST"} turns it into a POST.
dynamic query(std::string url, dynamic extra = dynamic::object())
{
    dynamic result = obj({{"url", std::move(url)}, {"method", "GET"}, {"headers", dynamic::object()}, {"responseType", "text"}});
    for (const auto& [key, value] : extra.items())
        result[key] = value;
    return result;
}

std::string gunzip(const std::string& compressed)
{
    z_stream stream {};
    // windowBits 31 is 15 plus 16, which tells zlib to expect a gzip wrapper; output longer than
    // 64 KiB stops inflate before Z_STREAM_END, so that case returns "<not gzip>".
    inflateInit2(&stream, 31);
    std::string output(1 << 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    int status = inflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? output : "<not gzip>";
}

std::string decodeBase64(const std::string& text)
{
    std::optional<Data> data = ZPRDecodeBase64(text);
    return data ? data->toString() : "<not base64>";
}

// Each test runs in a process of its own, so the first request there has id 0.
TEST_F(NetworkingTest, FirstRequestIsZeroAndEventsComeInOrder)
{
    int64_t first = send(query(m_server.httpURL("/small")));
    int64_t second = send(query(m_server.httpsURL("/small")));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    for (int64_t id : { first, second }) {
        std::vector<Event> events = eventsUntilComplete(id);
        std::vector<std::string> names;
        for (const Event& event : events)
            names.push_back(event.name);
        // Each request yields exactly these three events in this order: the response with status
        // 200, the body text, and a completion whose error is null and whose timed-out flag
        // (body[2]) is false.
        EXPECT_EQ(names, (std::vector<std::string> { "didReceiveNetworkResponse", "didReceiveNetworkData", "didCompleteNetworkResponse" }));
        EXPECT_EQ(events[0].body[1], 200);
        EXPECT_EQ(events[1].body[1], "ok");
        EXPECT_TRUE(events[2].body[1].isNull());
        EXPECT_EQ(events[2].body[2], false);
    }
}

TEST_F(NetworkingTest, HTTPSUsesHTTP2AndVerifiesTheServer)
{
    std::vector<Event> events = eventsUntilComplete(send(query(m_server.httpsURL("/echo"))));
    // /echo reports the HTTP version the server saw.
    EXPECT_EQ(echoed(events)["httpVersion"], "2.0");

    // Without the test's certificate authority the same server is refused.
    unsetenv(std::string(kExtraCertificateAuthorityVariable).c_str());
    // A second module with only an HTTP handler, built after the variable has been unset.
    auto strictHandler = std::make_shared<ZPRHTTPRequestHandler>(m_cookies);
    auto strict = std::make_shared<ZPRNetworking>([=](const auto&) { return ZPRNetworking::Handlers { strictHandler }; }, m_cookies);
    strict->setMethodQueue(m_queue);
    strict->setCallableJSModules(m_callable);
    // Swapping makes send use the strict module; swapping back lets TearDown invalidate the
    // fixture's own module, while the strict one is invalidated by hand at the end.
    std::swap(strict, m_module);
    std::vector<Event> refused = eventsUntilComplete(send(query(m_server.httpsURL("/small"))));
    std::swap(strict, m_module);
    EXPECT_EQ(find(refused, "didReceiveNetworkResponse"), nullptr);
    // The refusal arrives only as completion error text, which must mention SSL.
    EXPECT_NE(completionError(refused).asString().find("SSL"), std::string::npos) << completionError(refused).asString();
    m_queue->sync([&] { strict->invalidate(); });
    strictHandler->invalidate();
}

TEST_F(NetworkingTest, RequestBodies)
{
    // A gzip body: sent compressed, with the compressed length.
    std::vector<Event> gzipped = eventsUntilComplete(send(query(m_server.httpURL("/echo"),
        obj({{"method", "post"}, {"headers", dynamic::object("Content-Encoding", "gzip")}, {"data", dynamic::object("string", "hello, compressed world")}}))));
    nlohmann::json seen = echoed(gzipped);
    EXPECT_EQ(seen["method"], "POST");
    std::string body = decodeBase64(seen["body"]);
    ASSERT_GE(body.size(), 2u);
    // 0x1F 0x8B are the gzip magic bytes, so the body went out compressed.
    EXPECT_EQ(static_cast<uint8_t>(body[0]), 0x1F);
    EXPECT_EQ(static_cast<uint8_t>(body[1]), 0x8B);
    EXPECT_EQ(gunzip(body), "hello, compressed world");
    // Content-Length must be the compressed size, not the length of the original text.
    EXPECT_EQ(seen["headers"]["content-length"], std::to_string(body.size()));

    // Form data: two parts framed by a 70-character boundary.
    dynamic parts = dynamic::array(
        obj({{"string", "first value"}, {"headers", dynamic::object("content-disposition", "form-data; name=\"a\"")}}),
        obj({{"base64", "AAEC"}, {"headers", dynamic::object("content-disposition", "form-data; name=\"b\"")}}));
    nlohmann::json form = echoed(eventsUntilComplete(send(query(m_server.httpsURL("/echo"), obj({{"method", "POST"}, {"data", dynamic::object("formData", parts)}})))));
    std::string contentType = form["headers"]["content-type"];
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    std::string boundary = contentType.substr(prefix.size());
    EXPECT_EQ(boundary.size(), 70u);
    // Each part is "--" plus the boundary, its headers, a blank line, its content and CRLF; the
    // body ends with "--" plus the boundary plus "--". The base64 part arrives as its three raw
    // bytes.
    std::string expected = "--" + boundary + "\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\nfirst value\r\n" + "--" + boundary
        + "\r\ncontent-disposition: form-data; name=\"b\"\r\n\r\n" + std::string("\0\1\2", 3) + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(decodeBase64(form["body"]), expected);

    // A body from another URL (a data URL), with its content type.
    nlohmann::json fromURL = echoed(eventsUntilComplete(send(query(m_server.httpURL("/echo"),
        obj({{"method", "PUT"}, {"data", dynamic::object("uri", "data:text/csv;base64,YSxi")}})))));
    EXPECT_EQ(decodeBase64(fromURL["body"]), "a,b");
    EXPECT_EQ(fromURL["headers"]["content-type"], "text/csv");
}

TEST_F(NetworkingTest, SplitCharacterArrivesWholeAndProgressCountsEachByteOnce)
{
    // With incrementalUpdates the text arrives in didReceiveNetworkIncrementalData events, and no
    // didReceiveNetworkData is sent.
    int64_t id = send(query(m_server.httpURL("/split-utf8"), dynamic::object("incrementalUpdates", true)));
    std::vector<Event> events = eventsUntilComplete(id);
    std::string text;
    std::vector<int64_t> progress;
    for (const Event& event : events) {
        if (event.name == "didReceiveNetworkIncrementalData") {
            text += event.body[1].getString();
            progress.push_back(event.body[2].getInt());
        }
    }
    EXPECT_EQ(text, "caf\xC3\xA9 ok");
    // body[2] is the running byte total; totals of 3 and then 8 for the 8-byte body show that no
    // byte was counted twice.
    EXPECT_EQ(progress, (std::vector<int64_t> { 3, 8 }));
    EXPECT_EQ(find(events, "didReceiveNetworkData"), nullptr);

    // A body that ends inside a character still shows its bytes, as replacement characters.
    std::string truncated;
    for (const Event& event : eventsUntilComplete(send(query(m_server.httpURL("/truncated-utf8"), obj({ { "incrementalUpdates", true } }))))) {
        if (event.name == "didReceiveNetworkIncrementalData")
            truncated += event.body[1].getString();
    }
    // "ab" followed by two UTF-8 replacement characters (U+FFFD).
    EXPECT_EQ(truncated, "ab\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(NetworkingTest, TimeOutCompletesWithTheFlag)
{
    // The /slow endpoint is expected to outlast the 300 timeout, so the completion must carry a
    // non-null error and a true timed-out flag.
    std::vector<Event> events = eventsUntilComplete(send(query(m_server.httpURL("/slow"), dynamic::object("timeout", 300))));
    const Event* completion = find(events, "didCompleteNetworkResponse");
    ASSERT_NE(completion, nullptr);
    EXPECT_EQ(completion->body[2], true);
    EXPECT_FALSE(completion->body[1].isNull());
}

TEST_F(NetworkingTest, InvalidatedHandlerCompletesWhatRunsAndTakesNothingNew)
{
    int64_t running = send(query(m_server.httpURL("/stream")));
    // Waits for the response headers so the request is still in flight when the handler is
    // invalidated.
    ASSERT_TRUE(waitFor([&](const auto& events) {
        return std::any_of(events.begin(), events.end(), [&](const Event& event) { return event.name == "didReceiveNetworkResponse" && event.body[0].getInt() == running; });
    }));
    m_http->invalidate();
    // The running request still completes, with "cancelled" as its error.
    EXPECT_EQ(completionError(eventsUntilComplete(running)).asString(), "cancelled");
    // A request made after invalidation gets no response, only an error completion.
    std::vector<Event> refused = eventsUntilComplete(send(query(m_server.httpURL("/small"))));
    EXPECT_EQ(find(refused, "didReceiveNetworkResponse"), nullptr);
    EXPECT_FALSE(completionError(refused).isNull());
}

TEST_F(NetworkingTest, AbortStopsEveryFurtherEvent)
{
    int64_t id = send(query(m_server.httpURL("/stream"), dynamic::object("incrementalUpdates", true)));
    // Waits for the first streamed chunk so the abort hits a request that is still sending.
    ASSERT_TRUE(waitFor([&](const auto& events) {
        return std::any_of(events.begin(), events.end(), [&](const Event& event) { return event.name == "didReceiveNetworkIncrementalData" && event.body[0].getInt() == id; });
    }));
    size_t before = 0;
    // The abort and the count run in one block on the method queue, so nothing else queued there
    // can run between them.
    m_queue->sync([&] {
        m_module->abortRequest(static_cast<double>(id));
        before = eventsOf(id).size();
        // An unknown id is ignored.
        m_module->abortRequest(12345);
    });
    // The stream sends a chunk every 20 ms; requests made after the abort complete while it would
    // still be sending.
    for (int i = 0; i < 3; ++i)
        eventsUntilComplete(send(query(m_server.httpURL("/split-utf8"))));
    std::vector<Event> after = eventsOf(id);
    // No event, not even a completion, follows the abort.
    EXPECT_EQ(after.size(), before);
    EXPECT_EQ(find(after, "didCompleteNetworkResponse"), nullptr);
}

TEST_F(NetworkingTest, CookiesAreSetSentAndClearedOnlyWithCredentials)
{
    // Without credentials nothing is stored.
    eventsUntilComplete(send(query(m_server.httpURL("/set-cookie"))));
    // false: the request without credentials stored nothing.
    EXPECT_FALSE(clearCookies());

    dynamic credentials = dynamic::object("withCredentials", true);
    eventsUntilComplete(send(query(m_server.httpURL("/set-cookie"), credentials)));
    nlohmann::json sent = echoed(eventsUntilComplete(send(query(m_server.httpURL("/echo"), credentials))));
    // The cookies from /set-cookie come back in one header, joined with "; ".
    EXPECT_EQ(sent["headers"]["cookie"], "a=1; b=2");
    // A script's own Cookie header joins the stored ones.
    nlohmann::json joined = echoed(eventsUntilComplete(send(query(m_server.httpURL("/echo"),
        obj({{"withCredentials", true}, {"headers", dynamic::object("Cookie", "mine=3")}})))));
    // The script's own cookie goes after the stored ones.
    EXPECT_EQ(joined["headers"]["cookie"], "a=1; b=2; mine=3");
    nlohmann::json withoutCredentials = echoed(eventsUntilComplete(send(query(m_server.httpURL("/echo")))));
    // Without credentials no Cookie header is sent, although cookies are stored.
    EXPECT_FALSE(withoutCredentials["headers"].contains("cookie"));

    EXPECT_TRUE(clearCookies());
    // The first clear finds cookies, and the second finds none left.
    EXPECT_FALSE(clearCookies());
}

TEST_F(NetworkingTest, Redirects)
{
    // Across origins, from http on 127.0.0.1 to https on localhost.
    std::string target = m_server.httpsLocalhostURL("/echo");
    std::vector<Event> crossed = eventsUntilComplete(send(query(m_server.httpURL("/redirect?to=" + target))));
    const Event* response = find(crossed, "didReceiveNetworkResponse");
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->body[1], 200);
    // body[3] of the response event is the URL finally reached after the redirect.
    EXPECT_EQ(response->body[3], target);
    EXPECT_TRUE(completionError(crossed).isNull());

    // A cookie set by a redirect is kept and sent on the next hop only with credentials.
    std::string sameOrigin = m_server.httpURL("/redirect?to=/echo");
    nlohmann::json plain = echoed(eventsUntilComplete(send(query(sameOrigin))));
    EXPECT_FALSE(plain["headers"].contains("cookie"));
    // Without credentials the redirect's cookie was not stored.
    EXPECT_FALSE(clearCookies());
    nlohmann::json credited = echoed(eventsUntilComplete(send(query(sameOrigin, dynamic::object("withCredentials", true)))));
    // hop=1 comes from the redirect response and is sent on the following hop.
    EXPECT_EQ(credited["headers"]["cookie"], "hop=1");

    // A 303 after a POST goes on as a GET.
    nlohmann::json seeOther = echoed(eventsUntilComplete(send(query(m_server.httpURL("/redirect?status=303&to=/echo"),
        obj({{"method", "POST"}, {"data", dynamic::object("string", "dropped")}})))));
    EXPECT_EQ(seeOther["method"], "GET");
    // The body is dropped when the POST turns into a GET.
    EXPECT_EQ(seeOther["bodyLength"], 0);

    // Only http and https are followed.
    std::vector<Event> refused = eventsUntilComplete(send(query(m_server.httpURL("/redirect?to=file:///etc/passwd"))));
    EXPECT_EQ(find(refused, "didReceiveNetworkData"), nullptr);
    // A redirect to a file URL is not followed and produces no data; the error says why.
    EXPECT_NE(completionError(refused).asString().find("only http and https"), std::string::npos);
}

TEST_F(NetworkingTest, UploadProgressOnALargePost)
{
    // 1 MiB, so upload progress is reported more than once.
    constexpr int64_t kSize = 1 << 20;
    int64_t id = send(query(m_server.httpURL("/echo"), obj({{"method", "POST"}, {"data", dynamic::object("string", std::string(kSize, 'u'))}})));
    std::vector<Event> events = eventsUntilComplete(id);
    std::vector<int64_t> sent;
    for (const Event& event : events) {
        if (event.name == "didSendNetworkData") {
            // body[1] is the number of bytes sent so far and body[2] is the total; the sent counts
            // must rise to the total.
            EXPECT_EQ(event.body[2].getInt(), kSize);
            sent.push_back(event.body[1].getInt());
        }
    }
    ASSERT_GT(sent.size(), 1u);
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    EXPECT_EQ(sent.back(), kSize);
    EXPECT_EQ(echoed(events)["bodyLength"], kSize);
}

TEST_F(NetworkingTest, DataAndFileURLs)
{
    // The data URL's media type becomes the response's Content-Type, and its base64 payload
    // becomes the decoded text.
    std::vector<Event> data = eventsUntilComplete(send(query("data:text/plain;base64,aGVsbG8=")));
    ASSERT_NE(find(data, "didReceiveNetworkResponse"), nullptr);
    EXPECT_EQ(find(data, "didReceiveNetworkResponse")->body[1], 200);
    EXPECT_EQ(find(data, "didReceiveNetworkResponse")->body[2], dynamic::object("Content-Type", "text/plain"));
    EXPECT_EQ(find(data, "didReceiveNetworkData")->body[1], "hello");

    std::string path = m_server.folder() + "/note.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the request.
    std::ofstream(path) << "from a file";
    std::vector<Event> file = eventsUntilComplete(send(query("file://" + path)));
    ASSERT_NE(find(file, "didReceiveNetworkData"), nullptr);
    EXPECT_EQ(find(file, "didReceiveNetworkData")->body[1], "from a file");
    EXPECT_EQ(find(file, "didReceiveNetworkResponse")->body[2], dynamic::object("Content-Type", "text/plain"));

    // A missing file gives no response, only an error completion.
    std::vector<Event> missing = eventsUntilComplete(send(query("file://" + m_server.folder() + "/absent.txt")));
    EXPECT_EQ(find(missing, "didReceiveNetworkResponse"), nullptr);
    EXPECT_FALSE(completionError(missing).isNull());
}

// Requests that cannot be made still answer with an id and complete with an error.
TEST_F(NetworkingTest, RefusedRequestsCompleteWithAnError)
{
    struct Case {
        const char* name;
        dynamic query;
        std::string error;
    };
    // Each case must produce only a completion event, with error text containing the case's
    // substring.
    const Case cases[] = {
        { "gopher", query("gopher://127.0.0.1/"), "No suitable URL request handler found for gopher://127.0.0.1/" },
        { "badBody", query(m_server.httpURL("/echo"), obj({{"method", "POST"}, {"data", dynamic::object("base64", "%%%")}})), "Error processing request body" },
        { "headerLineBreak", query(m_server.httpURL("/echo"), dynamic::object("headers", dynamic::object("X-Bad", "a\r\nInjected: 1"))), "not allowed" },
        { "headerNameNul", query(m_server.httpURL("/echo"), dynamic::object("headers", dynamic::object(std::string("X\0Bad", 5), "a"))), "not allowed" },
        { "methodLineBreak", query(m_server.httpURL("/echo"), dynamic::object("method", "GET\nX")), "method" },
        { "bodyFromGopher", query(m_server.httpURL("/echo"), obj({{"method", "POST"}, {"data", dynamic::object("uri", "gopher://x/")}})), "No suitable URL request handler" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Event> events = eventsUntilComplete(send(c.query));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NE(completionError(events).asString().find(c.error), std::string::npos) << completionError(events).asString();
    }
}

TEST_F(NetworkingTest, MultipartMixedStreamsPartsAsTheyArrive)
{
    struct Received {
        int status;
        ZPRMultipartHeaders headers;
        std::optional<std::string> content;
        bool failed;
        bool done;
    };
    // Runs a multipart task directly on m_http, bypassing the module, and collects each callback;
    // the lambdas capture by reference, which works because finished.wait blocks until the done
    // callback.
    auto fetchParts = [&](const std::string& url) {
        std::vector<Received> parts;
        std::latch finished(1);
        auto task = std::make_shared<ZPRMultipartDataTask>(*URL::parse(url), m_http,
            [&](int status, const ZPRMultipartHeaders& headers, const std::optional<Data>& content, const std::optional<Error>& error, bool done) {
                // Only whether an error came is kept, not the error itself.
                parts.push_back({ status, headers, content ? std::optional(content->toString()) : std::nullopt, error.has_value(), done });
                if (done)
                    finished.count_down();
            },
            nullptr);
        task->startTask();
        finished.wait();
        return parts;
    };

    std::vector<Received> streamed = fetchParts(m_server.httpURL("/multipart"));
    ASSERT_EQ(streamed.size(), 2u);
    // Each part arrives in its own callback with its own headers; only the last has done set, and
    // it carries the status 200.
    EXPECT_EQ(streamed[0].content, "{\"progress\":1}");
    EXPECT_EQ(streamed[0].headers, (ZPRMultipartHeaders { { "Content-Type", "application/json" } }));
    EXPECT_FALSE(streamed[0].done);
    EXPECT_EQ(streamed[1].content, "bundle text");
    EXPECT_EQ(streamed[1].headers, (ZPRMultipartHeaders { { "X-Part", "last" } }));
    EXPECT_TRUE(streamed[1].done);
    EXPECT_EQ(streamed[1].status, 200);

    // A plain response comes whole, once, with the response's own headers.
    std::vector<Received> plain = fetchParts(m_server.httpsURL("/small"));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].content, "ok");
    // A non-multipart response's headers are passed as the response gave them, here with the
    // lower-case key content-type.
    EXPECT_EQ(plain[0].headers.at("content-type"), "text/plain");
    EXPECT_TRUE(plain[0].done);
    EXPECT_FALSE(plain[0].failed);
}

} // namespace
} // namespace zephra
