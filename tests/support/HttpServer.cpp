#include "tests/support/HttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/standin/ConnectionSocket.h"

namespace testsupport {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Resets the connection and leaves the socket to httplib, which closes it as any other: its
// answer then goes nowhere. Dissolving a TCP connection (connect() to AF_UNSPEC) sends the
// peer a reset, as a close with nothing left to linger would.
void resetConnection(int fd) {
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    ::connect(fd, &none, sizeof none);
}

}  // namespace

std::string HttpServerRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string HttpServerRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return {};
}

struct HttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    std::condition_variable stopping;  // wakes handlers that delay their answer
    bool stopped = false;
    std::map<std::string, HttpServerHandler> handlers;
    std::map<std::string, int> counts;

    enum class Held { Released, HungUp, Stopped };

    // Holds an answer back until `release` answers true, the client hangs up or the server
    // stops. A hang-up is looked for first, so that an answer released as its client goes is
    // told as the hang-up it is.
    Held hold(int fd, const std::function<bool()>& release) {
        for (;;) {
            if (fd >= 0) {
                pollfd peer{fd, POLLRDHUP, 0};
                if (::poll(&peer, 1, 0) == 1 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    return Held::HungUp;
            }
            if (release()) return Held::Released;
            std::unique_lock lock(mutex);
            if (stopping.wait_for(lock, std::chrono::milliseconds(5), [this] { return stopped; }))
                return Held::Stopped;
        }
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        HttpServerHandler handler;
        {
            std::lock_guard lock(mutex);
            ++counts[req.path];
            if (auto it = handlers.find(req.path); it != handlers.end()) handler = it->second;
        }
        if (!handler) {
            res.status = 404;
            res.set_content("no handler for " + req.path, "text/plain");
            return;
        }
        HttpServerRequest request{req.method, req.path, {}, req.body, {}};
        request.params.insert(req.params.begin(), req.params.end());
        request.headers.insert(req.headers.begin(), req.headers.end());
        HttpServerReply reply = handler(request);

        if (reply.holdUntil) {
            const int fd = standin::connectionSocket(req.local_port, req.remote_port);
            const Held held = hold(fd, reply.holdUntil);
            if (held != Held::Released) {
                if (held == Held::HungUp && reply.onHangUp) reply.onHangUp();
                // Nothing goes out: what httplib writes next meets a closed socket.
                if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
                res.status = 500;
                return;
            }
        }

        if (reply.resetAfterSeconds > 0) {
            const int fd = standin::connectionSocket(req.local_port, req.remote_port);
            {
                std::unique_lock lock(mutex);
                stopping.wait_for(lock, std::chrono::duration<double>(reply.resetAfterSeconds),
                                  [this] { return stopped; });
            }
            if (fd >= 0) resetConnection(fd);
            res.status = 500;
            return;
        }

        if (reply.delaySeconds > 0) {
            std::unique_lock lock(mutex);
            stopping.wait_for(lock, std::chrono::duration<double>(reply.delaySeconds),
                              [this] { return stopped; });
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.chunked || reply.bodyDelaySeconds > 0) {
            res.set_chunked_content_provider(
                reply.contentType,
                [this, body = std::move(reply.body), hold = reply.bodyDelaySeconds](
                    std::size_t offset, httplib::DataSink& sink) {
                    if (offset == 0 && hold > 0) {
                        // The head has gone; the body waits.
                        std::unique_lock lock(mutex);
                        if (stopping.wait_for(lock, std::chrono::duration<double>(hold),
                                              [this] { return stopped; }))
                            return false;
                    }
                    const std::size_t n = std::min<std::size_t>(4096, body.size() - offset);
                    if (n) sink.write(body.data() + offset, n);
                    if (offset + n == body.size()) sink.done();
                    return true;
                });
            return;
        }
        if (reply.truncateAfter < 0) {
            res.set_content(reply.body, reply.contentType);
            return;
        }
        // Announce the full length, send a part, then give up: the connection is closed.
        const std::size_t sent = std::min<std::size_t>(reply.truncateAfter, reply.body.size());
        res.set_header("Content-Length", std::to_string(reply.body.size()));
        res.set_content_provider(reply.body.size(), reply.contentType,
                                 [body = std::move(reply.body), sent](
                                     std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < sent)
                                         sink.write(body.data() + offset, sent - offset);
                                     return false;
                                 });
    }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    // Enough workers that slow handlers do not hold up the others.
    impl.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.handle(req, res);
    };
    impl.server.Get(".*", handler);
    impl.server.Post(".*", handler);
    impl.server.Put(".*", handler);
    impl.server.Delete(".*", handler);
    int listener = -1;
    impl.server.set_socket_options([&listener](int sock) {
        httplib::default_socket_options(sock);
        listener = sock;
    });
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) throw std::runtime_error("HttpServer: cannot bind to 127.0.0.1");
    // httplib listens with a backlog of 5: many clients at once would have their connections
    // dropped and retried a second later. Linux takes a larger backlog on a second listen().
    if (listener >= 0) ::listen(listener, 128);
    // The socket listens already; connections made before the loop runs wait in its backlog.
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // A stop before the loop runs would be lost (httplib only stops a running loop) and the
    // join would wait forever: return once the loop runs.
    while (!impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
    }
    impl_->stopping.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void HttpServer::on(const std::string& path, HttpServerHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[path] = std::move(handler);
}

void HttpServer::on(const std::string& path, HttpServerReply reply) {
    on(path, [reply = std::move(reply)](const HttpServerRequest&) { return reply; });
}

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

int HttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->counts.find(path);
    return it == impl_->counts.end() ? 0 : it->second;
}

int HttpServer::totalRequestCount() const {
    std::lock_guard lock(impl_->mutex);
    int total = 0;
    for (const auto& [path, count] : impl_->counts) total += count;
    return total;
}

void HttpServer::resetCounts() {
    std::lock_guard lock(impl_->mutex);
    impl_->counts.clear();
}

int HttpServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("HttpServer: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    // Bound but never listening: connecting to it is refused. The socket is closed right away,
    // and the kernel hands out ephemeral ports in turn, so it stays free for a while.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    if (port <= 0) throw std::runtime_error("HttpServer: no free port");
    return port;
}

}  // namespace testsupport
