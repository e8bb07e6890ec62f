// Reads arbitrary bytes as a server's answer with the platform's HTTP client: whatever the
// status line, headers, stated lengths and chunks, the request ends, a failure comes with an
// error and without a body, and no body passes the cap. Input: a first byte that picks the cap
// (odd: 16 bytes times one more than its upper seven bits, up to 2 KiB; even: none), then the
// answer as sent on every connection, which then closes.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Http.h"

namespace {

// A listening socket on 127.0.0.1 for the whole run.
struct Listener {
    int fd = -1;
    int port = 0;

    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
};

// Answers every connection (a redirect to this server comes back) with `answer` after the
// request's headers, until `done`.
void serve(const Listener& listener, const std::string& answer, const std::atomic<bool>& done) {
    while (!done) {
        pollfd waiting{listener.fd, POLLIN, 0};
        if (::poll(&waiting, 1, 1) <= 0) continue;
        const int connection = ::accept(listener.fd, nullptr, nullptr);
        if (connection < 0) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 1000) <= 0) break;
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n =
                ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::close(connection);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Listener listener;
    if (size < 1) return 0;
    const size_t cap = data[0] & 1 ? (size_t(data[0] >> 1) + 1) * 16 : 0;
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::atomic<bool> done{false};
    std::thread server([&] { serve(listener, answer, done); });
    platform::HttpOptions options;
    options.timeoutSeconds = 1;
    options.totalTimeoutSeconds = 3;
    options.maxBodyBytes = cap;
    const platform::HttpResult result =
        platform::httpGet("http://127.0.0.1:" + std::to_string(listener.port) + "/a", options);
    done = true;
    server.join();
    if (result.ok() == result.error.has_value()) std::abort();
    if (!result.ok() && (!result.response.body.empty() || result.response.status != 0))
        std::abort();
    if (cap && result.response.body.size() > cap) std::abort();
    return 0;
}
