#pragma once
// Blocking HTTP requests for worker threads, on libcurl. An answer with any status (404 and 500
// included) is a response; only a failure to get an answer at all (no connection, timeout, a
// connection lost mid-body) is an Error, with the platform's URL error domain and codes.
// Nothing is cached: every request goes to the server and asks proxies not to answer from theirs.
// Safe to call from many threads at once; each call uses connections of its own.
#include <atomic>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace platform {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

// The platform's URL error codes that these requests report.
enum URLErrorCode : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
};

// Ordered name/value pairs for query strings and forms (names may repeat).
using QueryItems = std::vector<std::pair<std::string, std::string>>;

struct HttpOptions {
    // Seconds without any progress (connecting, or no byte arriving) before the request fails
    // with URLErrorTimedOut, as the platform's request timeout works.
    double timeoutSeconds = 60;
    // Upper bound for the whole request in seconds; 0 for none.
    double totalTimeoutSeconds = 0;
    // Largest body accepted; a longer one fails with URLErrorDataLengthExceedsMaximum. 0: no cap.
    std::size_t maxBodyBytes = 0;
    // Extra request headers, e.g. {"User-Agent", "..."}.
    std::vector<std::pair<std::string, std::string>> headers;
    // When set and it becomes true, the request stops with URLErrorCancelled: `cancelled` is
    // the owner's (all its requests stop), `requestCancelled` this request's own.
    const std::atomic<bool>* cancelled = nullptr;
    const std::atomic<bool>* requestCancelled = nullptr;
    // When above 0, the pause of asking again: a request that hears nothing may be asked once
    // more, on a fresh connection of its own, on the evidence AskAgainRule names (AskAgain.h),
    // and the first answer of the two is taken. A connection that fails leaves the other going:
    // the request fails only when every connection it opened has failed (or at once on an
    // answer over the cap). The idle timeout counts the last byte on any connection, the total
    // timeout the whole request. With `mayAskAgain` set, only while it is true. `answerKind` names
    // the requests to the same server whose answer times tell about this one's (a product, say).
    double askAgainPauseSeconds = 0;
    const std::atomic<bool>* mayAskAgain = nullptr;
    std::string answerKind;
    // Set once a byte of the answer has come on any of the request's connections.
    std::atomic<bool>* answerHeard = nullptr;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    // Response header names in lower case (of the final response after redirects).
    std::map<std::string, std::string> headers;
    // The URL that answered, after redirects.
    std::string url;

    std::size_t length() const { return body.size(); }
    // The header's value, or "" when absent; `name` in lower case.
    std::string header(const std::string& name) const;
};

struct HttpResult {
    // Set when no complete answer arrived; `response` is then empty.
    std::optional<Error> error;
    HttpResponse response;

    bool ok() const { return !error.has_value(); }
};

// GET `url`.
HttpResult httpGet(const std::string& url, const HttpOptions& options = {});
// POST `form` to `url` as application/x-www-form-urlencoded.
HttpResult httpPostForm(const std::string& url, const QueryItems& form,
                        const HttpOptions& options = {});

// Percent-escapes everything but the unreserved characters (letters, digits, "-._~").
std::string percentEscape(std::string_view text);
// "k1=v1&k2=v2" with names and values percent-escaped.
std::string formEncode(const QueryItems& items);
// `base` with `items` appended as its query (after "?", or "&" when it has a query already;
// before any "#fragment").
std::string urlWithQueryItems(const std::string& base, const QueryItems& items);

}  // namespace platform
