#pragma once

// Carries out http and https requests over libcurl's multi interface, on one network thread of
// its own ("com.zephra.network"): connections are kept and reused between requests, and HTTP/2 is
// used where the server offers it (multiplexing requests to one origin over one connection). TLS
// peers are always verified; a test may add a certificate authority through the environment
// variable named by kExtraCertificateAuthorityVariable, which adds to the trusted set and never
// turns verification off.
//
// Redirects are followed here rather than by libcurl, so that only http and https targets are
// followed and cookies go with a redirected request, and are stored from its responses, only when
// the request handles cookies (the script's "withCredentials").
//
// Threading: sendRequest, cancelRequest and invalidate from any thread; the delegate hears from the
// network thread. Owner: its module record (it is a bridge module), or a test.

#include "Libraries/Network/ZPRURLRequestHandler.h"
#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zephra {

class Thread;
class ZPRCookieStore;

inline constexpr std::string_view kExtraCertificateAuthorityVariable = "ZEPHRA_EXTRA_CA_FILE_FOR_TESTING";

class ZPRHTTPRequestHandler final : public ZPRBridgeModule,
                                    public ZPRURLRequestHandler,
                                    public ZPRInvalidating,
                                    public std::enable_shared_from_this<ZPRHTTPRequestHandler> {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }

    ZPRHTTPRequestHandler();
    explicit ZPRHTTPRequestHandler(std::shared_ptr<ZPRCookieStore>);
    ~ZPRHTTPRequestHandler() override;

    bool canHandleRequest(const URLRequest&) override;
    ZPRRequestToken sendRequest(const URLRequest&, std::weak_ptr<ZPRURLRequestDelegate>) override;
    void cancelRequest(const ZPRRequestToken&) override;
    // Cancels every request and stops the network thread; later requests get no token.
    void invalidate() override;

    // ZephraNetworkForceWifiOnly of the application's Info.json. Linux tells no cellular link from
    // another, so it is kept for the record and changes nothing.
    bool forceWifiOnly() const { return m_forceWifiOnly; }

    struct Session;

private:
    const std::shared_ptr<ZPRCookieStore> m_cookieStore;
    const bool m_forceWifiOnly;

    std::mutex m_lock;
    std::shared_ptr<Session> m_session; // Guarded by m_lock.
    bool m_invalidated = false; // Guarded by m_lock.
};

} // namespace zephra
