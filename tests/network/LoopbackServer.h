#pragma once

// The loopback HTTP and HTTPS test server (server.mjs) run by Node for the length of a test: it
// makes its own certificate authority in a scratch folder and listens on free ports of 127.0.0.1.
// Closing its standard input ends it.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace zephra::testing_support {

class LoopbackServer {
public:
    // Starts the server and waits for its ports; ports stay 0 when it could not start.
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool isRunning() const { return m_httpPort != 0 && m_httpsPort != 0; }
    std::string httpURL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_httpPort) + path; }
    std::string httpsURL(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_httpsPort) + path; }
    std::string httpsLocalhostURL(const std::string& path) const { return "https://localhost:" + std::to_string(m_httpsPort) + path; }
    // The certificate authority clients must trust for the https port.
    std::string certificateAuthorityFile() const { return m_folder + "/ca.pem"; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    int m_input = -1;
    uint16_t m_httpPort = 0;
    uint16_t m_httpsPort = 0;
};

} // namespace zephra::testing_support
