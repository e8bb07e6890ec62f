#pragma once
// The stand-in for the maker's web services: an HTTP server on 127.0.0.1 that answers from a
// data folder in the services' wire formats. Each service is a feed (feeds/): a file that
// adds its handlers with route() or routePrefix().
//
// Around the feeds the server
//   - answers GET (and HEAD), and POST of a form where a feed takes one (postRoute()); other
//     methods get 405. A form's fields reach the handler as the query's do;
//   - routes on the decoded path with repeated slashes folded (clients that join an empty
//     path with slashes ask for "//MapService.php"); a path with a dot segment or a control
//     character gets 404 before any feed sees it;
//   - applies the faults set on the command line or by a control request, a POST of a form
//     with the server's control token (made at start; the program prints it):
//       /_standin/fault   prefix=/grib/&kind=slow:2[&times=1]&token=T   kinds: slow:S, cut,
//                         500, 404, 410, malformed, empty, huge, drip:S, endless, deep
//       /_standin/clear   token=T
//       /_standin/run     hours=N&token=T    a new model run: the forecast starts N hours
//                                            later and its files count as written now, so
//                                            the old run's time stamps name no file
//     which only the loopback may send: a web page the user visits cannot flip them, as it
//     can neither send a GET that changes anything nor know the token;
//   - takes the Host header into the addresses it writes only when it is a host name or
//     address with a port, so nothing a client sends reaches a document unescaped;
//   - logs one line per request on standard error: method, target, status, bytes, time, and
//     "client hung up" when a provoked slow, dripping, huge or endless answer ended because its
//     client went;
//   - answers each connection on a worker thread of its own, made as needed: a slow answer
//     holds its worker only while its client waits for it (the wait ends when the client hangs
//     up). kWorkers answer ordinary requests; kControlWorkers more keep control requests
//     answered however many slow answers are under way, and meanwhile answer an ordinary
//     request with 503.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/standin/DataSet.h"
#include "tools/standin/Faults.h"

namespace standin {

struct StandinRequest {
    std::string path;    // decoded, repeated slashes folded
    std::string target;  // as sent: path and query
    std::multimap<std::string, std::string> params;
    std::string baseURL;  // "http://" and the host the client named

    // The first value of a query parameter.
    std::optional<std::string> param(const std::string& name) const;
};

struct StandinReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    // Further response headers, such as "Expires".
    std::vector<std::pair<std::string, std::string>> headers;

    // A plain-text answer, such as the reason for a 400.
    static StandinReply text(int status, std::string message);
    static StandinReply notFound(const std::string& what) {
        return text(404, "not found: " + what);
    }
};

using StandinHandler = std::function<StandinReply(const StandinRequest&)>;

// A request as it arrives, before the server has judged its path.
struct IncomingRequest {
    std::string method = "GET";                      // GET or POST
    std::string path;                                // percent-decoded
    std::string target;                              // as sent: path and query
    std::multimap<std::string, std::string> params;  // the query's, then a posted form's
    std::string remoteAddress;
    std::string host;  // the Host header
    // The connection's ports (the client's and ours), by which a provoked wait finds the socket
    // to watch for the client hanging up; -1 without a connection.
    int remotePort = -1;
    int localPort = -1;
};

// Whether a Host header may go into an address: a name, an IPv4 address or a bracketed IPv6
// address, with an optional port.
bool isPlainHost(const std::string& host);

// Whether an address (as the socket reports it) is the loopback.
bool isLoopbackAddress(const std::string& address);
// The decoded path with repeated slashes folded; nothing when a segment is "." or ".." or the
// path holds a control character or does not begin with "/".
std::optional<std::string> normalisedPath(const std::string& decoded);
// The content type of a file of the set, by its extension.
std::string contentTypeFor(const std::string& name);

class StandinServer {
public:
    // Connections answered at once, well above what an app opens (a dozen loads, their
    // catalogue and feed requests, connections kept alive), and the further ones only control
    // requests keep.
    static constexpr int kWorkers = 128;
    static constexpr int kControlWorkers = 8;

    explicit StandinServer(DataSet data);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    const DataSet& data() const { return data_; }
    FaultTable& faults() { return faults_; }
    // The token a control request must carry: random, made when the server is.
    const std::string& controlToken() const { return controlToken_; }

    // Handlers for one path, or for every path under a prefix (longest prefix wins).
    void route(const std::string& path, StandinHandler handler);
    void routePrefix(const std::string& prefix, StandinHandler handler);
    // The handler of form posts to one path; a POST to any other path gets 405.
    void postRoute(const std::string& path, StandinHandler handler);

    // Settings the feeds read, such as the form of the background tiles.
    void setOption(const std::string& name, std::string value);
    std::string option(const std::string& name, const std::string& fallback = {}) const;

    // Where the log lines go (standard error by default).
    void setLog(std::function<void(const std::string&)> log);

    // Binds 127.0.0.1 at `port` (0: a free one); the port, or -1 when it cannot.
    int bind(int port);
    // Serves until stop(); call after bind().
    void run();
    // Ends run() and cuts short the waits of slow answers. Safe from any thread.
    void stop();
    // Called by run() on its way into the HTTP server's loop, before the loop runs (tests: a
    // stop that comes then). Set before run().
    void setEnteringLoop(std::function<void()> hook);

    // The whole answer to one request: path checks, control requests, the feed's answer
    // and the fault set for it. `applied` receives that fault (a cut-off is carried out by the
    // HTTP handler, which sends half the body).
    StandinReply answer(const IncomingRequest& request, std::optional<Fault>* applied = nullptr);

private:
    StandinReply dispatch(const StandinRequest& request, const IncomingRequest& in,
                          std::optional<Fault>* applied);
    StandinReply control(const StandinRequest& request);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    DataSet data_;
    FaultTable faults_;
    std::string controlToken_;
};

}  // namespace standin
