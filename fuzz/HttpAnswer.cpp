// Reads arbitrary bytes as a server's answer with the platform's HTTP client: whatever the
// status line, headers, stated lengths and chunks, the request ends, a failure comes with an
// error and without a body, and no body passes the cap. A request asked again on a second
// connection ends as the same request asked once does, whatever becomes of its first
// connection: the same answer on every connection gives the same result.
//
// Input: a first byte that picks the cap (odd: 16 bytes times one more than its upper seven
// bits, up to 2 KiB; even: none); a second byte that picks the first connection's fate (low two
// bits: 0 answered at once, and no asking again; 1 reset, 2 answered, 3 closed without an
// answer, each once a second connection has come; bit 2: after that connection's answer rather
// than before it); then the answer as sent on every other connection, which then closes.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "platform/AskAgain.h"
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

enum class Fate { AtOnce = 0, Reset = 1, Answered = 2, Closed = 3 };

void readRequest(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) break;
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
}

void answerAndClose(int connection, const std::string& answer) {
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n =
            ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    ::close(connection);
}

void meetFate(int connection, Fate fate, const std::string& answer) {
    if (fate == Fate::Reset) {
        const linger abort{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (fate == Fate::Answered)
        answerAndClose(connection, answer);
    else
        ::close(connection);
}

// Answers every connection (a redirect to this server comes back) with `answer` after the
// request's headers, until `done`. With a fate, the first connection is held until another has
// come (the request's asking again, after its pause), and then meets it, before or after that
// one's answer.
void serve(const Listener& listener, const std::string& answer, Fate fate, bool fateAfter,
           const std::atomic<bool>& done) {
    int held = -1;
    bool first = fate != Fate::AtOnce;
    while (!done) {
        pollfd waiting{listener.fd, POLLIN, 0};
        if (::poll(&waiting, 1, 1) <= 0) continue;
        const int connection = ::accept(listener.fd, nullptr, nullptr);
        if (connection < 0) continue;
        readRequest(connection);
        if (std::exchange(first, false)) {
            held = connection;
            continue;
        }
        if (held >= 0 && !fateAfter) meetFate(std::exchange(held, -1), fate, answer);
        answerAndClose(connection, answer);
        if (held >= 0) meetFate(std::exchange(held, -1), fate, answer);
    }
    if (held >= 0) ::close(held);
    // Connections the request opened and left before they were taken: the next input's server
    // would take one for its request's first.
    for (pollfd waiting{listener.fd, POLLIN, 0}; ::poll(&waiting, 1, 0) == 1;) {
        const int connection = ::accept(listener.fd, nullptr, nullptr);
        if (connection < 0) break;
        ::close(connection);
    }
}

platform::HttpResult ask(const std::string& answer, size_t cap, Fate fate, bool fateAfter) {
    static const Listener listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/a";
    std::atomic<bool> done{false};
    std::thread server([&] { serve(listener, answer, fate, fateAfter, done); });
    platform::HttpOptions options;
    // Every answer ends with its connection: these only bound a hang, far above what a loaded
    // machine takes, so that the two askings' results never part on a time limit.
    options.timeoutSeconds = 5;
    options.totalTimeoutSeconds = 10;
    options.maxBodyBytes = cap;
    if (fate != Fate::AtOnce) {
        // The server answers the kind at once: a silent connection is asked again after the
        // pause.
        options.askAgainPauseSeconds = 0.02;
        options.answerKind = "fuzz";
        auto& answers = platform::ServerAnswers::shared();
        answers.clear();
        const auto now = std::chrono::steady_clock::now();
        answers.noteAnswerBegan(platform::ServerAnswers::serverOf(url), options.answerKind, now,
                                now, options.askAgainPauseSeconds);
    }
    platform::HttpResult result = platform::httpGet(url, options);
    done = true;
    server.join();
    return result;
}

void check(const platform::HttpResult& result, size_t cap) {
    if (result.ok() == result.error.has_value()) std::abort();
    if (!result.ok() && (!result.response.body.empty() || result.response.status != 0))
        std::abort();
    if (cap && result.response.body.size() > cap) std::abort();
}

void describe(const char* what, const platform::HttpResult& result) {
    std::fprintf(stderr, "%s: %s, status %ld, %zu bytes\n", what,
                 result.error ? result.error->description.c_str() : "answered",
                 result.response.status, result.response.body.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t cap = data[0] & 1 ? (size_t(data[0] >> 1) + 1) * 16 : 0;
    const Fate fate = Fate(data[1] & 3);
    const bool fateAfter = data[1] & 4;
    const std::string answer(reinterpret_cast<const char*>(data) + 2, size - 2);
    const platform::HttpResult once = ask(answer, cap, Fate::AtOnce, false);
    check(once, cap);
    if (fate == Fate::AtOnce) return 0;
    const platform::HttpResult again = ask(answer, cap, fate, fateAfter);
    check(again, cap);
    if (again.ok() != once.ok() || (once.ok() && (again.response.status != once.response.status ||
                                                  again.response.body != once.response.body))) {
        describe("asked once", once);
        describe("asked again", again);
        std::abort();
    }
    return 0;
}
