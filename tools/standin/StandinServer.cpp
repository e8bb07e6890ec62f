#include "tools/standin/StandinServer.h"

#include <httplib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <thread>

#include "tools/standin/ConnectionSocket.h"

namespace standin {

namespace {

constexpr const char* kControlPrefix = "/_standin/";
// A run moves at most a year either way: the dates stay far inside what the clients read.
constexpr long kMaxRunMoveHours = 24 * 366;

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string randomToken() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", unsigned(device()));
        token += part;
    }
    return token;
}

StandinReply methodNotAllowed(const std::string& method) {
    return StandinReply::text(405, "method not allowed: " + method);
}

bool isControlPath(const std::string& decoded) {
    const auto path = normalisedPath(decoded);
    return path && path->rfind(kControlPrefix, 0) == 0;
}

// What a worker thread knows of the request it answers: a worker answers one connection at a
// time, and httplib runs the pre-routing handler, the handler, the content provider and the
// logger of a request on the same thread.
struct Answering {
    std::chrono::steady_clock::time_point start;
    bool clientHungUp = false;
    bool logged = false;  // the request's line is written already
};
thread_local Answering answering;
// Whether the connection this worker answers came while every ordinary worker was busy.
thread_local bool controlWorker = false;

// A thread per connection, made when no worker is free: kWorkers for any request, and
// kControlWorkers more for connections that come while those are all busy, which answer
// control requests only. Threads stay once made. Beyond them connections wait their turn.
class WorkerPool final : public httplib::TaskQueue {
public:
    WorkerPool(size_t ordinary, size_t control) : ordinary_(ordinary), most_(ordinary + control) {}
    ~WorkerPool() override = default;

    void enqueue(std::function<void()> connection) override {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(connection));
            if (idle_ < waiting_.size() && threads_.size() < most_)
                threads_.emplace_back([this] { work(); });
        }
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
        }
        ready_.notify_all();
        // enqueue() and shutdown() both run on the listening thread: no thread is added now.
        for (auto& t : threads_) t.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return !waiting_.empty() || shuttingDown_; });
            --idle_;
            // Connections accepted before the shutdown are still taken, and closed.
            if (waiting_.empty()) return;
            std::function<void()> connection = std::move(waiting_.front());
            waiting_.pop_front();
            const bool control = ordinaryBusy_ >= ordinary_;
            if (!control) ++ordinaryBusy_;
            lock.unlock();
            controlWorker = control;
            connection();
            lock.lock();
            if (!control) --ordinaryBusy_;
        }
    }

    const size_t ordinary_, most_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> waiting_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    size_t ordinaryBusy_ = 0;
    bool shuttingDown_ = false;
};

// The socket a request came on (see ConnectionSocket.h).
int connectionSocket(const IncomingRequest& in) {
    return standin::connectionSocket(in.localPort, in.remotePort, &in.remoteAddress);
}

// An answer after which the connection closes: a worker kept for control requests is not to
// wait for the client's next request (httplib keeps a connection open whatever its headers
// say, but ends one whose content provider fails, as this one does once all is sent).
void answerAndClose(httplib::Response& res, const StandinReply& reply) {
    res.status = reply.status;
    res.set_header("Connection", "close");
    res.set_content_provider(reply.body.size(), reply.contentType,
                             [body = reply.body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < body.size())
                                     sink.write(body.data() + offset, body.size() - offset);
                                 return false;
                             });
}

// Whether the client on `socket` has hung up (or shut its sending side: it asks nothing more).
bool hungUp(int socket) {
    if (socket < 0) return false;
    pollfd p{socket, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && p.revents != 0;
}

}  // namespace

bool isPlainHost(const std::string& host) {
    if (host.empty() || host.size() > 261) return false;
    size_t end = host.size();
    // The port: digits after the last colon outside brackets.
    const size_t colon = host.rfind(':');
    const size_t bracket = host.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        end = colon;
    }
    const std::string name = host.substr(0, end);
    if (name.empty()) return false;
    if (name.front() == '[')
        return name.size() > 2 && name.back() == ']' &&
               name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == name.size() - 1;
    return name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
               "0123456789.-") == std::string::npos;
}

std::optional<std::string> StandinRequest::param(const std::string& name) const {
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

StandinReply StandinReply::text(int status, std::string message) {
    StandinReply reply;
    reply.status = status;
    reply.body = std::move(message) + "\n";
    return reply;
}

bool isLoopbackAddress(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

std::optional<std::string> normalisedPath(const std::string& decoded) {
    if (decoded.empty() || decoded[0] != '/') return std::nullopt;
    std::string out;
    size_t begin = 1;
    while (begin <= decoded.size()) {
        size_t end = decoded.find('/', begin);
        if (end == std::string::npos) end = decoded.size();
        const std::string segment = decoded.substr(begin, end - begin);
        if (segment == "." || segment == "..") return std::nullopt;
        for (unsigned char c : segment)
            if (c < 0x20 || c == 0x7F || c == '\\') return std::nullopt;
        if (!segment.empty()) out += "/" + segment;
        begin = end + 1;
    }
    if (out.empty() || decoded.back() == '/') out += "/";
    return out;
}

std::string contentTypeFor(const std::string& name) {
    if (endsWith(name, ".xml")) return "text/xml; charset=utf-8";
    if (endsWith(name, ".png")) return "image/png";
    if (endsWith(name, ".jpg")) return "image/jpeg";
    if (endsWith(name, ".jp2")) return "image/jp2";
    return "application/octet-stream";
}

struct StandinServer::Impl {
    httplib::Server http;
    std::map<std::string, StandinHandler> exact;
    std::map<std::string, StandinHandler> prefixes;
    std::map<std::string, StandinHandler> posts;
    std::map<std::string, std::string> options;
    std::function<void(const std::string&)> log;

    std::mutex mutex;  // options, log, stopping, listening, port
    bool stopping = false;
    // run() has begun to listen, and has returned.
    bool listening = false;
    std::atomic<bool> ran{false};
    std::function<void()> enteringLoop;
    int port = 0;
    // Readable once the server stops: it ends the waits of slow and dripping answers.
    const int stopped = ::eventfd(0, EFD_CLOEXEC);

    ~Impl() {
        if (stopped >= 0) ::close(stopped);
    }

    enum class Waited { Elapsed, Stopped, ClientHungUp };
    // Waits `seconds`, less when the server stops or the client on `socket` (unless -1) hangs
    // up: a static server ends such work when its client goes, and the worker is free again.
    Waited wait(double seconds, int socket) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) return Waited::Stopped;
            }
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            pollfd watched[2] = {{stopped, POLLIN, 0}, {socket, POLLRDHUP, 0}};
            const int ready =
                ::poll(watched, socket >= 0 ? 2 : 1, left > 0 ? int(std::ceil(left * 1000)) : 0);
            if (ready < 0 && errno != EINTR) return Waited::Stopped;
            if (watched[0].revents) return Waited::Stopped;
            if (socket >= 0 && watched[1].revents) return Waited::ClientHungUp;
            if (ready == 0 && left <= 0) return Waited::Elapsed;
        }
    }
};

StandinServer::StandinServer(DataSet data)
    : impl_(std::make_unique<Impl>()), data_(std::move(data)), controlToken_(randomToken()) {
    impl_->log = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
}

StandinServer::~StandinServer() { stop(); }

void StandinServer::route(const std::string& path, StandinHandler handler) {
    impl_->exact[path] = std::move(handler);
}

void StandinServer::routePrefix(const std::string& prefix, StandinHandler handler) {
    impl_->prefixes[prefix] = std::move(handler);
}

void StandinServer::postRoute(const std::string& path, StandinHandler handler) {
    impl_->posts[path] = std::move(handler);
}

void StandinServer::setOption(const std::string& name, std::string value) {
    std::lock_guard lock(impl_->mutex);
    impl_->options[name] = std::move(value);
}

std::string StandinServer::option(const std::string& name, const std::string& fallback) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->options.find(name);
    return it == impl_->options.end() ? fallback : it->second;
}

void StandinServer::setLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(impl_->mutex);
    impl_->log = std::move(log);
}

StandinReply StandinServer::dispatch(const StandinRequest& request, const IncomingRequest& in,
                                     std::optional<Fault>* applied) {
    const bool post = in.method == "POST";
    StandinHandler handler;
    if (post) {
        const auto it = impl_->posts.find(request.path);
        if (it == impl_->posts.end()) return methodNotAllowed("POST");
        handler = it->second;
    } else if (auto it = impl_->exact.find(request.path); it != impl_->exact.end()) {
        handler = it->second;
    } else {
        size_t longest = 0;
        for (const auto& [prefix, h] : impl_->prefixes) {
            if (prefix.size() > longest && request.path.compare(0, prefix.size(), prefix) == 0) {
                handler = h;
                longest = prefix.size();
            }
        }
    }
    if (!handler && impl_->posts.count(request.path)) return methodNotAllowed("GET");
    StandinReply reply = handler ? handler(request) : StandinReply::notFound(request.path);

    const auto fault = faults_.take(request.target);
    if (applied) *applied = fault;
    if (!fault) return reply;
    switch (fault->kind) {
        case FaultKind::Slow:
            // The answer as it is, sent into a closed connection when the client has gone.
            if (impl_->wait(fault->seconds, connectionSocket(in)) == Impl::Waited::ClientHungUp)
                answering.clientHungUp = true;
            break;
        case FaultKind::ServerError:
            reply = StandinReply::text(500, "internal server error (provoked)");
            break;
        case FaultKind::NotFound:
            reply = StandinReply::text(404, "not found (provoked)");
            break;
        case FaultKind::Gone:
            reply = StandinReply::text(410, "gone (provoked)");
            break;
        case FaultKind::Malformed:
            // Half the answer: an XML document loses its closing tags, a container the blobs
            // its table names, an image its last rows.
            reply.body.resize(reply.body.size() / 2);
            break;
        case FaultKind::Deep:
            reply.body = deepDocument();
            break;
        case FaultKind::Empty:
            // A success that carries nothing: the status and headers as they were, no bytes.
            reply.status = 200;
            reply.body.clear();
            break;
        case FaultKind::CutOff:
        case FaultKind::Huge:
        case FaultKind::Drip:
        case FaultKind::Endless:
            break;  // the HTTP handler sends the body its way
    }
    return reply;
}

StandinReply StandinServer::control(const StandinRequest& request) {
    if (request.path == "/_standin/clear") {
        faults_.clear();
        return StandinReply::text(200, "faults cleared");
    }
    if (request.path == "/_standin/run") {
        // A new model run: the forecast starts `hours` later, the old run's steps are gone.
        const auto hours = request.param("hours");
        char* end = nullptr;
        const long n = hours ? std::strtol(hours->c_str(), &end, 10) : 0;
        if (!hours || hours->empty() || *end || n == 0 || n < -kMaxRunMoveHours ||
            n > kMaxRunMoveHours)
            return StandinReply::text(400, "bad run: hours is a count of hours, not 0, within " +
                                               std::to_string(kMaxRunMoveHours) + " either way");
        data_.moveRun(int(n), QDateTime::currentDateTimeUtc());
        return StandinReply::text(
            200, "forecast from " + data_.forecastStart().toString(Qt::ISODate).toStdString());
    }
    if (request.path != "/_standin/fault") return StandinReply::notFound(request.path);
    const auto prefix = request.param("prefix");
    const auto kind = request.param("kind");
    if (!prefix || !kind) return StandinReply::text(400, "missing parameter: prefix and kind");
    auto fault = parseFaultKind(*kind);
    int times = -1;
    if (const auto t = request.param("times")) {
        char* end = nullptr;
        const long n = std::strtol(t->c_str(), &end, 10);
        times = t->empty() || *end || n < 1 || n > 1000000 ? 0 : int(n);
    }
    if (!fault || prefix->empty() || (*prefix)[0] != '/' || times == 0)
        return StandinReply::text(
            400, std::string("bad fault: kind is ") + kFaultKinds + "; times is a positive count");
    fault->prefix = *prefix;
    fault->times = times;
    if (!faults_.add(*fault))
        return StandinReply::text(400, "fault table full or prefix too long: clear it first");
    return StandinReply::text(200, "fault set: " + faultKindName(fault->kind) + " for " + *prefix);
}

StandinReply StandinServer::answer(const IncomingRequest& in, std::optional<Fault>* applied) {
    if (applied) applied->reset();
    StandinRequest request;
    request.target = in.target;
    request.params = in.params;
    // The Host header goes into documents (the catalogue's addresses): only a plain host.
    int port = 0;
    {
        std::lock_guard lock(impl_->mutex);
        port = impl_->port;
    }
    request.baseURL =
        "http://" + (isPlainHost(in.host)
                         ? in.host
                         : "127.0.0.1" + (port > 0 ? ":" + std::to_string(port) : std::string()));
    const auto path = normalisedPath(in.path);
    if (!path) return StandinReply::notFound(in.path);
    request.path = *path;
    const bool post = in.method == "POST";
    if (path->rfind(kControlPrefix, 0) == 0) {
        if (!isLoopbackAddress(in.remoteAddress))
            return StandinReply::text(403, "control requests only from the loopback");
        // A POST with the token printed at start: a web page in a local browser can send
        // neither a GET's side effects nor a form that knows the token.
        if (!post) return StandinReply::text(405, "control requests are POSTs");
        const auto token = in.params.find("token");
        if (token == in.params.end() || token->second != controlToken_)
            return StandinReply::text(403, "control requests need the token printed at start");
        return control(request);
    }
    return dispatch(request, in, applied);
}

int StandinServer::bind(int port) {
    Impl& impl = *impl_;
    impl.http.new_task_queue = [] { return new WorkerPool(kWorkers, kControlWorkers); };

    // A line for the request this worker answers: its status, the bytes of its answer, the time
    // since it came, and whether its client hung up.
    const auto logAnswer = [this](const httplib::Request& req, const httplib::Response& res) {
        answering.logged = true;
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - answering.start)
                              .count();
        const size_t bytes = res.body.empty() ? res.content_length_ : res.body.size();
        char line[96];
        std::snprintf(line, sizeof line, " %d %zu %.1fms%s", res.status, bytes, ms,
                      answering.clientHungUp ? " client hung up" : "");
        std::function<void(const std::string&)> log;
        {
            std::lock_guard lock(impl_->mutex);
            log = impl_->log;
        }
        if (log) log(req.method + " " + req.target + line);
    };
    impl.http.set_pre_routing_handler([logAnswer](const httplib::Request& req,
                                                  httplib::Response& res) {
        answering = {std::chrono::steady_clock::now(), false, false};
        if (!controlWorker || isControlPath(req.path))
            return httplib::Server::HandlerResponse::Unhandled;
        // Every ordinary worker holds a connection: this one is kept for control requests.
        answerAndClose(res, StandinReply::text(503, "busy: " + std::to_string(kWorkers) +
                                                        " connections are being answered"));
        logAnswer(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // An answer whose body streams (cut, huge, dripping, endless) is logged once it has ended,
    // with what it sent and whether its client hung up; httplib calls the logger after the
    // last byte. Any other answer is logged before httplib sends it: a client that has read
    // an answer finds its line in the log.
    impl.http.set_logger([logAnswer](const httplib::Request& req, const httplib::Response& res) {
        // httplib logs a request it could not read without the pre-routing handler.
        if (!answering.logged) logAnswer(req, res);
        answering.logged = false;
        answering.clientHungUp = false;
    });

    auto serve = [this, logAnswer](const httplib::Request& req, httplib::Response& res) {
        IncomingRequest in;
        in.method = req.method;
        in.path = req.path;
        in.target = req.target;
        // httplib reads the fields of a posted form into the parameters too.
        in.params.insert(req.params.begin(), req.params.end());
        in.remoteAddress = req.remote_addr;
        in.host = req.get_header_value("Host");
        in.remotePort = req.remote_port;
        in.localPort = req.local_port;
        std::optional<Fault> fault;
        StandinReply reply = answer(in, &fault);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (fault && fault->kind == FaultKind::CutOff) {
            const size_t total = reply.body.size();
            res.set_content_provider(
                total, reply.contentType,
                [body = std::move(reply.body)](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset < body.size() / 2)
                        sink.write(body.data() + offset, body.size() / 2 - offset);
                    return false;  // then give up: the connection closes
                });
            return;
        }
        // A write fails when the client has hung up (or stopped reading for the write
        // timeout): the answer ends there.
        const auto sent = [](bool written, int socket) {
            if (!written && hungUp(socket)) answering.clientHungUp = true;
            return written;
        };
        if (fault && fault->kind == FaultKind::Huge) {
            // The answer, then blanks: a feed stays well-formed to the end.
            const size_t total = std::max(kHugeBodyBytes, reply.body.size());
            res.set_content_provider(
                total, reply.contentType,
                [sent, socket = connectionSocket(in), body = std::move(reply.body)](
                    size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset < body.size())
                        return sent(sink.write(body.data() + offset, body.size() - offset), socket);
                    static const std::string blanks(64 << 10, ' ');
                    return sent(sink.write(blanks.data(), std::min(length, blanks.size())), socket);
                });
            return;
        }
        if (fault && fault->kind == FaultKind::Endless) {
            // No length and no end: only the client hanging up (or the server stopping) ends it.
            res.set_chunked_content_provider(
                reply.contentType,
                [this, sent, socket = connectionSocket(in), body = std::move(reply.body)](
                    size_t offset, httplib::DataSink& sink) {
                    {
                        std::lock_guard lock(impl_->mutex);
                        if (impl_->stopping) return false;
                    }
                    if (offset < body.size())
                        return sent(sink.write(body.data() + offset, body.size() - offset), socket);
                    static const std::string blanks(64 << 10, ' ');
                    return sent(sink.write(blanks.data(), blanks.size()), socket);
                });
            return;
        }
        if (fault && fault->kind == FaultKind::Drip) {
            const size_t total = reply.body.size();
            res.set_content_provider(
                total, reply.contentType,
                [this, sent, seconds = fault->seconds, socket = connectionSocket(in),
                 body = std::move(reply.body)](size_t offset, size_t, httplib::DataSink& sink) {
                    switch (impl_->wait(seconds, socket)) {
                        case Impl::Waited::Elapsed:
                            break;
                        case Impl::Waited::ClientHungUp:
                            answering.clientHungUp = true;
                            return false;
                        case Impl::Waited::Stopped:
                            return false;
                    }
                    return offset < body.size() &&
                           sent(sink.write(body.data() + offset, 1), socket);
                });
            return;
        }
        if (reply.status == 405) res.set_header("Allow", "GET, HEAD, POST");
        // On a worker kept for control requests (which no fault applies to).
        if (controlWorker)
            answerAndClose(res, reply);
        else
            res.set_content(reply.body, reply.contentType);
        logAnswer(req, res);
    };
    auto refuse = [logAnswer](const httplib::Request& req, httplib::Response& res) {
        const StandinReply reply = methodNotAllowed(req.method);
        res.status = reply.status;
        res.set_header("Allow", "GET, HEAD, POST");
        res.set_content(reply.body, reply.contentType);
        logAnswer(req, res);
    };
    impl.http.Get(".*", serve);
    impl.http.Post(".*", serve);
    impl.http.Put(".*", refuse);
    impl.http.Patch(".*", refuse);
    impl.http.Delete(".*", refuse);
    impl.http.Options(".*", refuse);

    int listener = -1;
    impl.http.set_socket_options([&listener](socket_t sock) {
        httplib::default_socket_options(sock);
        listener = sock;
    });
    const int bound = port == 0 ? impl.http.bind_to_any_port("127.0.0.1")
                                : (impl.http.bind_to_port("127.0.0.1", port) ? port : -1);
    // httplib listens with a backlog of 5: a client with many connections at once would see
    // some dropped. Linux takes a larger backlog on a second listen().
    if (bound > 0 && listener >= 0) ::listen(listener, 128);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->port = bound;
    }
    return bound;
}

void StandinServer::run() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) return;
        impl_->listening = true;
    }
    if (impl_->enteringLoop) impl_->enteringLoop();
    impl_->http.listen_after_bind();
    impl_->ran = true;
}

void StandinServer::setEnteringLoop(std::function<void()> hook) {
    impl_->enteringLoop = std::move(hook);
}

void StandinServer::stop() {
    bool listening = false;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        listening = impl_->listening;
    }
    if (impl_->stopped >= 0) (void)!::eventfd_write(impl_->stopped, 1);
    if (!listening) return;  // run() will not listen now
    // The HTTP server ignores a stop that comes before its loop runs (a signal right after the
    // start): wait for the loop, or for run()'s end should listening fail.
    while (!impl_->http.is_running() && !impl_->ran)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
}

}  // namespace standin
