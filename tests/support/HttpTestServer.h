#pragma once

#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vivo::test {

// The local HTTP peer of tests/support/http_test_server.py (its routes are
// listed there), run as a child process for as long as this object lives.
class HttpTestServer {
  public:
    // On a port of the system's choosing, or on `port` (to come back where a
    // stopped server was).
    explicit HttpTestServer(int port = 0) { start(port); }

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void stop() { process_.reset(); }
    // Starts again on the same port.
    void restart() {
        stop();
        start(port_);
    }

    // A local port nothing listens on: bound, read, and closed again.
    static int refusedPort() {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot find a free port");
        }
        ::close(socket);
        return ntohs(address.sin_port);
    }

  private:
    void start(int port) {
        std::vector<std::string> arguments = {"python3", std::string(VIVO_TEST_SUPPORT_DIR) +
                                                             "/http_test_server.py"};
        if (port != 0) {
            arguments.push_back(std::to_string(port));
        }
        process_ = std::make_unique<ChildProcess>("/usr/bin/env", arguments);
        std::string firstLine;
        const bool ready = process_->waitForOutput(
            [&](const std::string& out) {
                const auto end = out.find('\n');
                firstLine = out.substr(0, end);
                return end != std::string::npos;
            },
            std::chrono::seconds(30));
        if (!ready) {
            throw std::runtime_error("the test HTTP server did not start");
        }
        port_ = std::stoi(firstLine);
    }

    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

} // namespace vivo::test
