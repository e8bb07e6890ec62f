#pragma once
// An HTTP server for tests, on 127.0.0.1 at a free port, answering from handlers the test sets
// per path. It can answer slowly, cut a body short, reset a connection, hold an answer back until
// the test lets it go (telling when the client hangs up meanwhile), or fail with any status. It
// counts the requests per path so tests can check that something was (or was not) fetched again.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpServerRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    // Query items and, for form posts, the decoded form fields.
    std::multimap<std::string, std::string> params;
    std::string body;
    // Header names as sent.
    std::multimap<std::string, std::string> headers;

    // The first value of `name` among params, or "".
    std::string param(const std::string& name) const;
    // The first value of header `name` (any case), or "".
    std::string header(const std::string& name) const;
};

struct HttpServerReply {
    HttpServerReply(int status = 200, std::string body = {}, std::string contentType = "text/plain")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    // Wait this long before answering (ends early when the server stops).
    double delaySeconds = 0;
    // When >= 0: announce the whole body's length but send only this many bytes, then close.
    long truncateAfter = -1;
    // Send the body in chunks without announcing its length.
    bool chunked = false;
    // When above 0: send the status and headers at once and the body (in chunks) this long
    // after, or close the connection when the server stops first: an answer that is coming.
    double bodyDelaySeconds = 0;
    // When above 0: send nothing, and reset the connection this long after the request came
    // (at once when the server stops first), as a connection that breaks before its answer.
    double resetAfterSeconds = 0;
    // When set: send nothing until it answers true (asked every few milliseconds), then answer
    // as above. When the client hangs up first, `onHangUp` is called and nothing is sent; when
    // the server stops first, nothing is sent. [] { return false; } holds the connection open
    // and silent until its client goes.
    std::function<bool()> holdUntil;
    std::function<void()> onHangUp;
};

using HttpServerHandler = std::function<HttpServerReply(const HttpServerRequest&)>;

class HttpServer {
public:
    // Starts listening at once; requests to paths without a handler get 404.
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Sets the handler for `path` (any method), replacing an earlier one.
    void on(const std::string& path, HttpServerHandler handler);
    // Answers `path` always with `reply`.
    void on(const std::string& path, HttpServerReply reply);

    int port() const;
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

    // Requests that arrived for `path` (counted when they arrive, before the answer).
    int requestCount(const std::string& path) const;
    int totalRequestCount() const;
    void resetCounts();

    // Stops answering and closes the listening socket (the destructor does it too).
    void stop();

    // A port on 127.0.0.1 where nothing listens (for "connection refused").
    static int closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
