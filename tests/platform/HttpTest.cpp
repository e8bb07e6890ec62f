/*
 * Checks the HTTP client by sending real requests over loopback to servers inside the test
 * process. A test usually registers a reply or a handler for a path, makes a blocking call, and
 * then looks at the result and at what the server saw. A result is either a response, whatever its
 * status, or an error with an empty response; expectUrlError checks the second form. Two things
 * need special care: time limits must hold on slow machines, so bounds are wide, and values shared
 * with threads are read only after the request or the thread has ended.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Http.h"
#include "tests/support/HttpServer.h"

using namespace platform;
using testsupport::HttpServer;
using testsupport::HttpServerReply;
using testsupport::HttpServerRequest;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is used because changes to the wall clock would distort a measured time.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A late answer (the server's wait ends early when it stops), and a bound that a request cut
// short meets on a loaded machine, far below it.
constexpr double kLateAnswerSeconds = 30;
constexpr double kWellBeforeTheAnswer = 10;

HttpOptions shortTimeout() {
    HttpOptions options;
    options.timeoutSeconds = 0.3;
    return options;
}

// For answers that fail on their own: long enough that a loaded machine never times out first.
HttpOptions patientTimeout() {
    HttpOptions options;
    options.timeoutSeconds = 10;
    return options;
}

// An error must come with no status and no body, so data that arrived before the failure may not
// show. The ASSERT leaves only this function, so the calling test goes on after a failure.
void expectUrlError(const HttpResult& result, long code) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, kURLErrorDomain);
    EXPECT_EQ(result.error->code, code) << result.error->description;
    EXPECT_FALSE(result.error->description.empty());
    EXPECT_EQ(result.response.status, 0);
    EXPECT_TRUE(result.response.body.empty());
}

// A server for one answer that states its length and then sends that many bytes as fast as
// the client takes them, counting the body's bytes its socket accepted. Its own send buffer is
// small, so that what it counts is near what the client was given.
class StatedLengthServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket already listens when the constructor returns, so a client can connect before the
    // thread gets to accept.
    explicit StatedLengthServer(std::size_t stated) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("StatedLengthServer: no socket");
        port_ = ntohs(addr.sin_port);
        // Started last, since the thread uses the listening socket.
        thread_ = std::thread([this, stated] { serve(stated); });
    }
    ~StatedLengthServer() {
        // The thread still uses the listener, so it must end before the descriptor is closed. If
        // no client ever came, this waits until the poll in serve gives up.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big"; }
    // The body's bytes sent, once the answer has ended.
    std::size_t bodyBytesSent() {
        // Joining makes sent_ final and visible to this thread without a lock. Call this after the
        // request has returned; the destructor's own check for joinable lets both run.
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

private:
    void serve(std::size_t stated) {
        pollfd waiting{listener_, POLLIN, 0};
        // Waits at most 20 seconds for a client. Without the limit, a test whose request never
        // connects would hang in join.
        if (::poll(&waiting, 1, 20000) != 1) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        // Bounds each single send and receive to 20 seconds, so a client that stalls without
        // closing cannot hold the thread forever.
        const timeval patience{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::string request;
        char buffer[4096];
        // The request may come in pieces, so it is collected until the blank line that ends its
        // headers. If the client closes or stalls first, the answer is sent all the same.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, std::size_t(n));
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(stated) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL matters because the client is expected to hang up early: the send then
        // returns an error, where SIGPIPE would end the whole test process.
        if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size())) {
            const std::string chunk(16384, 'x');
            while (sent_ < stated) {
                const ssize_t n =
                    ::send(fd, chunk.data(), std::min(chunk.size(), stated - sent_), MSG_NOSIGNAL);
                // This is the usual way out when the client refuses the length: it closes the
                // connection and the next send fails.
                if (n <= 0) break;
                // A send may take less than it was offered, so only the count it returns is added.
                sent_ += std::size_t(n);
            }
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    // Written by the serving thread alone and read after it is joined, so it needs no atomic.
    std::size_t sent_ = 0;
    std::thread thread_;
};

}  // namespace

TEST(Http, GetReturnsStatusBodyLengthAndHeaders) {
    HttpServer server;
    std::string cacheControl;
    server.on("/hello", [&](const HttpServerRequest& req) {
        // Kept for the check below, which runs once httpGet has returned.
        cacheControl = req.header("Cache-Control");
        HttpServerReply reply{200, "hi there", "text/plain"};
        reply.headers = {{"X-Answer", "42"}};
        return reply;
    });
    const HttpResult result = httpGet(server.url("/hello"));
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.response.body, "hi there");
    EXPECT_EQ(result.response.length(), 8u);
    // The server sent X-Answer; the lookup finds it in lower case. An absent header reads as an
    // empty string.
    EXPECT_EQ(result.response.header("x-answer"), "42");
    EXPECT_EQ(result.response.header("content-type"), "text/plain");
    EXPECT_EQ(result.response.header("x-absent"), "");
    EXPECT_EQ(cacheControl, "no-cache");
}

TEST(Http, NothingIsCachedLocally) {
    HttpServer server;
    int served = 0;
    server.on("/n", [&](const HttpServerRequest&) {
        // Each answer carries its number, so a second "1" would give away a stored copy, which
        // max-age=3600 would otherwise permit.
        HttpServerReply reply{200, std::to_string(++served)};
        reply.headers = {{"Cache-Control", "max-age=3600"}};
        return reply;
    });
    EXPECT_EQ(httpGet(server.url("/n")).response.body, "1");
    EXPECT_EQ(httpGet(server.url("/n")).response.body, "2");
    EXPECT_EQ(server.requestCount("/n"), 2);
}

TEST(Http, ErrorStatusesAreResponsesWithTheirBodies) {
    HttpServer server;
    server.on("/broken", HttpServerReply{500, "server broke"});
    server.on("/busy", HttpServerReply{503, ""});
    struct Case {
        const char* path;
        long status;
        const char* body;
    };
    // ok() tells that an answer came, not that the status was a good one. The last path has no
    // handler, so its 404 and text are the test server's own.
    for (const Case& c : {Case{"/broken", 500, "server broke"}, Case{"/busy", 503, ""},
                          Case{"/missing", 404, "no handler for /missing"}}) {
        SCOPED_TRACE(c.path);
        const HttpResult result = httpGet(server.url(c.path));
        ASSERT_TRUE(result.ok()) << result.error->description;
        EXPECT_EQ(result.response.status, c.status);
        EXPECT_EQ(result.response.body, c.body);
        EXPECT_EQ(result.response.length(), std::string(c.body).size());
    }
}

TEST(Http, RedirectsAreFollowed) {
    HttpServer server;
    server.on("/new", HttpServerReply{200, "moved here"});
    HttpServerReply redirect{302, "see /new"};
    // The location is a relative path, to be resolved against the first URL. The extra header must
    // vanish, since the result holds only the last response's headers.
    redirect.headers = {{"Location", "/new"}, {"X-Only-Old", "1"}};
    server.on("/old", redirect);
    const HttpResult result = httpGet(server.url("/old"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.response.body, "moved here");
    EXPECT_EQ(result.response.url, server.url("/new"));
    EXPECT_EQ(result.response.header("x-only-old"), "");
}

TEST(Http, PostFormArrivesIntact) {
    HttpServer server;
    HttpServerRequest seen;
    server.on("/form", [&](const HttpServerRequest& req) {
        seen = req;
        return HttpServerReply{201, "stored"};
    });
    // The names and values hold the characters that structure a form body, so one left unescaped
    // would split or merge fields. A space becomes %20, a plus becomes %2B because a form reader
    // takes a bare one for a space, and ü becomes its two UTF-8 bytes, %C3%BC.
    const QueryItems form = {{"q", "a b&c=d"}, {"name=x", "100% + ü/?#"}, {"empty", ""}};
    const HttpResult result = httpPostForm(server.url("/form"), form);
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.status, 201);
    EXPECT_EQ(result.response.body, "stored");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.body, "q=a%20b%26c%3Dd&name%3Dx=100%25%20%2B%20%C3%BC%2F%3F%23&empty=");
    EXPECT_EQ(seen.params.size(), 3u);
    EXPECT_EQ(seen.param("q"), "a b&c=d");
    EXPECT_EQ(seen.param("name=x"), "100% + ü/?#");
    // An empty value says little by itself, so the key's presence is checked.
    EXPECT_EQ(seen.params.count("empty"), 1u);
}

TEST(Http, UrlWithQueryItems) {
    const QueryItems items = {{"lat", "52.5"}, {"q", "São Paulo & co"}};
    const std::string query = "lat=52.5&q=S%C3%A3o%20Paulo%20%26%20co";
    struct Case {
        std::string base, expected;
    };
    // The joining character depends on the base: a question mark if there is no query yet, an
    // ampersand after an existing one, and nothing where the base already ends in either. A
    // fragment stays at the end, behind the query.
    for (const Case& c :
         {Case{"http://h/p", "http://h/p?" + query}, Case{"http://h/p?", "http://h/p?" + query},
          Case{"http://h/p?a=1", "http://h/p?a=1&" + query},
          Case{"http://h/p?a=1&", "http://h/p?a=1&" + query},
          Case{"http://h/p#top", "http://h/p?" + query + "#top"}}) {
        EXPECT_EQ(urlWithQueryItems(c.base, items), c.expected);
    }
    EXPECT_EQ(urlWithQueryItems("http://h/p", {}), "http://h/p");
    EXPECT_EQ(percentEscape("AZaz09-._~ /"), "AZaz09-._~%20%2F");
    // Bytes pass as bytes, UTF-8 or not, in upper-case hex.
    EXPECT_EQ(percentEscape("\xc3\xa9&=+?#%\xff"), "%C3%A9%26%3D%2B%3F%23%25%FF");
    // The explicit length carries the zero byte into the view; a plain literal would stop at "a".
    EXPECT_EQ(percentEscape(std::string_view("a\0b", 3)), "a%00b");
}

TEST(Http, QueryItemsArriveIntact) {
    HttpServer server;
    HttpServerRequest seen;
    server.on("/search", [&](const HttpServerRequest& req) {
        seen = req;
        return HttpServerReply{200, "ok"};
    });
    const HttpResult result =
        httpGet(urlWithQueryItems(server.url("/search"), {{"q", "a b&c=d"}, {"n", "+1"}}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.param("q"), "a b&c=d");
    EXPECT_EQ(seen.param("n"), "+1");
}

TEST(Http, SlowAnswerTimesOut) {
    HttpServer server;
    HttpServerReply slow{200, "late"};
    slow.delaySeconds = kLateAnswerSeconds;
    server.on("/slow", slow);
    const auto start = Clock::now();
    const HttpResult result = httpGet(server.url("/slow"), shortTimeout());
    // Taken before the checks, so that their own time does not count.
    const double elapsed = secondsSince(start);
    expectUrlError(result, URLErrorTimedOut);
    EXPECT_EQ(result.error->description, "The request timed out.");
    // The lower bound shows that the request waited out its 0.3 seconds, with a little slack, and
    // did not fail at once for another reason.
    EXPECT_GE(elapsed, 0.25);
    EXPECT_LT(elapsed, kWellBeforeTheAnswer);
}

TEST(Http, SlowAnswerWithinTheTimeoutArrives) {
    HttpServer server;
    HttpServerReply slow{200, "in time"};
    slow.delaySeconds = 0.1;
    server.on("/slowish", slow);
    // Generous slack over the delay: the sanitizer build on a loaded machine is slow.
    HttpOptions options;
    options.timeoutSeconds = 2.0;
    const HttpResult result = httpGet(server.url("/slowish"), options);
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.body, "in time");
}

TEST(Http, TotalTimeoutBoundsTheWholeRequest) {
    HttpServer server;
    HttpServerReply slow{200, "late"};
    slow.delaySeconds = kLateAnswerSeconds;
    server.on("/slow", slow);
    HttpOptions options;
    // Only the total limit is set here; the other timeout keeps its default.
    options.totalTimeoutSeconds = 0.3;
    const auto start = Clock::now();
    expectUrlError(httpGet(server.url("/slow"), options), URLErrorTimedOut);
    EXPECT_LT(secondsSince(start), kWellBeforeTheAnswer);
}

TEST(Http, CancelStopsARunningRequest) {
    HttpServer server;
    HttpServerReply slow{200, "late"};
    slow.delaySeconds = kLateAnswerSeconds;
    server.on("/slow", slow);
    std::atomic<bool> cancelled = false;
    HttpOptions options;
    // The options hold only the flag's address, so the flag must live until the request has
    // returned.
    options.cancelled = &cancelled;
    std::thread canceller([&] {
        // The pause gives the request time to get under way, so that a running one is cancelled.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancelled = true;
    });
    const auto start = Clock::now();
    const HttpResult result = httpGet(server.url("/slow"), options);
    // Joined before any check: destroying a thread that is still joinable would end the process.
    canceller.join();
    expectUrlError(result, URLErrorCancelled);
    EXPECT_LT(secondsSince(start), kWellBeforeTheAnswer);
}

// A request whose server says nothing is asked again on a fresh connection, and the first
// answer of the two is taken: a server that hung and answers again serves the second at once,
// while a merely slow one still serves the first. The second asking is replaced while it hears
// nothing too (never more than two at once); without leave, none is made.
TEST(Http, ClosedPortCannotConnect) {
    const int port = HttpServer::closedPort();
    const HttpResult result =
        httpGet("http://127.0.0.1:" + std::to_string(port) + "/x", patientTimeout());
    expectUrlError(result, URLErrorCannotConnectToHost);
    EXPECT_EQ(result.error->description, "Could not connect to the server.");
}

TEST(Http, TruncatedBodyIsAnError) {
    HttpServer server;
    HttpServerReply cut{200, std::string(1000, 'x')};
    // Breaks off after 100 of the 1000 bytes. The client must report an error and not hand out the
    // part it got.
    cut.truncateAfter = 100;
    server.on("/cut", cut);
    HttpServerReply nothing{200, "never sent"};
    nothing.truncateAfter = 0;
    server.on("/nothing", nothing);
    for (const char* path : {"/cut", "/nothing"}) {
        SCOPED_TRACE(path);
        expectUrlError(httpGet(server.url(path), patientTimeout()), URLErrorNetworkConnectionLost);
    }
}

TEST(Http, BodySizeCap) {
    HttpServer server;
    server.on("/ten", HttpServerReply{200, "0123456789"});
    server.on("/big", HttpServerReply{200, std::string(100000, 'b')});
    HttpOptions options;
    // Exactly the length of the first body, which must still fit.
    options.maxBodyBytes = 10;
    const HttpResult fits = httpGet(server.url("/ten"), options);
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits.response.body, "0123456789");
    expectUrlError(httpGet(server.url("/big"), options), URLErrorDataLengthExceedsMaximum);
}

// A stated length over the cap is refused before the body is read: the server gets to send
// little more than what fits in the sockets' buffers, far from the cap, let alone its length.
TEST(Http, AStatedLengthOverTheCapIsRefusedBeforeTheBody) {
    constexpr std::size_t kCap = 4 << 20;
    StatedLengthServer server(64 << 20);
    // The patient timeout keeps a slow start from showing up as a timeout in place of the size
    // error.
    HttpOptions options = patientTimeout();
    options.maxBodyBytes = kCap;
    expectUrlError(httpGet(server.url(), options), URLErrorDataLengthExceedsMaximum);
    // The cap is 4 MB and the stated length 64 MB, so less than 1 MB may have been sent. A client
    // that read up to the cap before giving up would fail here.
    EXPECT_LT(server.bodyBytesSent(), kCap / 4);
}

TEST(Http, BodySizeCapWithoutContentLength) {
    // A chunked answer announces no length: the cap must hold while the body arrives.
    HttpServer server;
    HttpServerReply big{200, std::string(100000, 'b')};
    big.chunked = true;
    server.on("/chunked", big);
    const HttpResult whole = httpGet(server.url("/chunked"));
    ASSERT_TRUE(whole.ok());
    // Shows that the answer really came without a length, so the cap below cannot have been
    // applied from the header.
    EXPECT_EQ(whole.response.header("content-length"), "");
    EXPECT_EQ(whole.response.length(), 100000u);
    HttpOptions options;
    options.maxBodyBytes = 1000;
    expectUrlError(httpGet(server.url("/chunked"), options), URLErrorDataLengthExceedsMaximum);
}

// Bodies come whole, byte for byte, with a stated length or in chunks, however their room
// grows; a cap takes a body of exactly its size and refuses one byte more.
TEST(Http, BodiesArriveWholeUpToTheCap) {
    struct Case {
        std::size_t bytes;
        std::size_t cap;  // 0: none
        bool fits;
    };
    // Each row runs twice, with a length and chunked. The sizes include both sides of 65536, and
    // the rows with a cap sit exactly on it or one byte over.
    const Case cases[] = {
        {0, 0, true},
        {1, 0, true},
        {65536, 0, true},
        {65537, 0, true},
        {3000007, 0, true},
        {100000, 100000, true},
        {100001, 100000, false},
        {3000007, 3000007, true},
        {3000007, 3000006, false},
    };
    HttpServer server;
    for (const Case& c : cases) {
        std::string body(c.bytes, '\0');
        // The multiplication alone would repeat every 256 bytes and hide a lost or swapped block.
        // The division shifts the pattern: byte 3 is 137, while byte 4099 is 138.
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 131 + i / 4099);
        for (bool chunked : {false, true}) {
            SCOPED_TRACE(std::to_string(c.bytes) + " bytes, cap " + std::to_string(c.cap) +
                         (chunked ? ", chunked" : ", with length"));
            HttpServerReply reply{200, body};
            reply.chunked = chunked;
            // The path is registered anew on each turn, and the latest reply must be the one
            // served.
            server.on("/body", reply);
            HttpOptions options = patientTimeout();
            options.maxBodyBytes = c.cap;
            const HttpResult result = httpGet(server.url("/body"), options);
            if (!c.fits) {
                expectUrlError(result, URLErrorDataLengthExceedsMaximum);
                continue;
            }
            ASSERT_TRUE(result.ok()) << result.error->description;
            EXPECT_EQ(result.response.length(), c.bytes);
            // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of body.
            EXPECT_TRUE(result.response.body == body);
        }
    }
}

TEST(Http, UnusableUrlsFail) {
    struct Case {
        const char* url;
        long code;
    };
    // The third address lacks its closing bracket and so cannot be parsed. The last uses the
    // reserved domain .invalid, which is guaranteed not to exist, so the name lookup fails.
    for (const Case& c :
         {Case{"file:///etc/passwd", URLErrorUnsupportedURL},
          Case{"ftp://127.0.0.1/x", URLErrorUnsupportedURL}, Case{"http://[::1/x", URLErrorBadURL},
          Case{"http://host.invalid/x", URLErrorCannotFindHost}}) {
        SCOPED_TRACE(c.url);
        expectUrlError(httpGet(c.url, patientTimeout()), c.code);
    }
}

TEST(Http, ManyThreadsAtOnce) {
    HttpServer server;
    server.on("/echo", [](const HttpServerRequest& req) {
        return HttpServerReply{200, "echo " + req.param("id")};
    });
    constexpr int kThreads = 16, kRequests = 5;
    std::vector<std::thread> threads;
    // The threads only count their successes, and the main thread does the checking once they are
    // done.
    std::atomic<int> good = 0;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, as they are joined below.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRequests; ++r) {
                // Each request has its own id, such as "3-4", so an answer delivered to the wrong
                // thread would not match.
                const std::string id = std::to_string(t) + "-" + std::to_string(r);
                const HttpResult result =
                    httpGet(urlWithQueryItems(server.url("/echo"), {{"id", id}}));
                if (result.ok() && result.response.status == 200 &&
                    result.response.body == "echo " + id) {
                    ++good;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, kThreads * kRequests);
    // 16 * 5 = 80 requests must have reached the server: none lost and none sent twice.
    EXPECT_EQ(server.requestCount("/echo"), kThreads * kRequests);
}
