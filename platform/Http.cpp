#include "platform/Http.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/AskAgain.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The body as it arrives, in pages mapped for it alone and given back to the system the moment
// it goes. Grown in the heap instead, an answer dropped at its cap (an endless body reaches it
// again on every retry) left behind a freed block of tens of megabytes; freeing a block that
// large raises the allocator's mmap threshold, and from then on the worker threads' arenas
// keep that much each for the life of the process.
class BodyPages {
public:
    BodyPages() = default;
    BodyPages(const BodyPages&) = delete;
    BodyPages& operator=(const BodyPages&) = delete;
    ~BodyPages() {
        if (data_) ::munmap(data_, capacity_);
    }

    // Room for `bytes` in all; false when the system has no memory for it.
    bool reserve(std::size_t bytes) {
        if (bytes <= capacity_) return true;
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        if (bytes > SIZE_MAX - page) return false;
        const std::size_t rounded = (bytes + page - 1) / page * page;
        void* grown = data_ ? ::mremap(data_, capacity_, rounded, MREMAP_MAYMOVE)
                            : ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED) return false;
        data_ = static_cast<char*>(grown);
        capacity_ = rounded;
        return true;
    }
    // Appends, growing by doubling but never past `limit` (0: none) unless the bytes need it.
    bool append(const char* bytes, std::size_t n, std::size_t limit) {
        if (n > capacity_ - size_) {
            std::size_t want = std::max(capacity_ * 2, kFirstBytes);
            if (limit) want = std::min(want, limit);
            if (!reserve(std::max(want, size_ + n))) return false;
        }
        std::memcpy(data_ + size_, bytes, n);
        size_ += n;
        return true;
    }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    // Gives the pages back: the bytes of a connection that failed.
    void release() {
        if (data_) ::munmap(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    static constexpr std::size_t kFirstBytes = 64 << 10;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// State the callbacks share with the transfer loop.
struct Transfer {
    HttpResponse response;  // status and headers; the body stays in `body` until the end
    BodyPages body;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    bool outOfMemory = false;
    bool heard = false;  // a byte of the answer came
    Clock::time_point heardAt;
    Clock::time_point lastActivity = Clock::now();

    void hear() {
        lastActivity = Clock::now();
        if (!heard) heardAt = lastActivity;
        heard = true;
    }
};

// The announced length of the answer being received, when it gives one.
std::optional<std::size_t> contentLength(const HttpResponse& response) {
    const auto it = response.headers.find("content-length");
    if (it == response.headers.end() || it->second.empty()) return std::nullopt;
    std::size_t n = 0;
    const auto [end, ec] =
        std::from_chars(it->second.data(), it->second.data() + it->second.size(), n);
    if (ec != std::errc() || end != it->second.data() + it->second.size()) return std::nullopt;
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.hear();
    if (t.maxBodyBytes && n > t.maxBodyBytes - t.body.size()) {
        t.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // An announced length is room taken once; without one the room doubles up to the cap.
    if (t.body.size() == 0) {
        const auto announced = contentLength(t.response);
        if (announced && (!t.maxBodyBytes || *announced <= t.maxBodyBytes) &&
            !t.body.reserve(*announced)) {
            t.outOfMemory = true;
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (!t.body.append(data, n, t.maxBodyBytes)) {
        t.outOfMemory = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.hear();
    std::string_view line(data, n);
    // A new status line starts the headers of another response (a redirect's or after 100).
    if (line.starts_with("HTTP/")) {
        t.response.headers.clear();
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    std::string_view value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    value = first == std::string_view::npos ? std::string_view{}
                                            : value.substr(first, last - first + 1);
    t.response.headers[name] = std::string(value);
    return n;
}

Error urlError(long code) {
    // The platform's descriptions of its URL errors.
    static constexpr std::pair<long, const char*> kTexts[] = {
        {URLErrorCancelled, "cancelled"},
        {URLErrorBadURL, "bad URL"},
        {URLErrorTimedOut, "The request timed out."},
        {URLErrorUnsupportedURL, "unsupported URL"},
        {URLErrorCannotFindHost, "A server with the specified hostname could not be found."},
        {URLErrorCannotConnectToHost, "Could not connect to the server."},
        {URLErrorNetworkConnectionLost, "The network connection was lost."},
        {URLErrorHTTPTooManyRedirects, "too many HTTP redirects"},
        {URLErrorBadServerResponse, "bad server response"},
        {URLErrorCannotDecodeContentData, "cannot decode content data"},
        {URLErrorDataLengthExceedsMaximum, "resource exceeds maximum size"},
        {URLErrorSecureConnectionFailed,
         "An SSL error has occurred and a secure connection to the server cannot be made."},
    };
    for (const auto& [known, text] : kTexts) {
        if (known == code) return Error{kURLErrorDomain, code, text};
    }
    return Error{kURLErrorDomain, code, "An unknown error occurred."};
}

long codeForCurl(CURLcode rc) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        case CURLE_URL_MALFORMAT:
            return URLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorUnsupportedURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCannotConnectToHost;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return URLErrorNetworkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorHTTPTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
            return URLErrorBadServerResponse;
        case CURLE_BAD_CONTENT_ENCODING:
            return URLErrorCannotDecodeContentData;
        case CURLE_FILESIZE_EXCEEDED:
            return URLErrorDataLengthExceedsMaximum;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return URLErrorSecureConnectionFailed;
        default:
            return URLErrorUnknown;
    }
}

// Milliseconds for curl, at least 1 and bounded so that the conversion cannot overflow.
long toMilliseconds(double seconds) {
    return static_cast<long>(std::clamp(seconds * 1000, 1.0, 1e9));
}

bool isCancelled(const HttpOptions& options) {
    return (options.cancelled && options.cancelled->load(std::memory_order_relaxed)) ||
           (options.requestCancelled && options.requestCancelled->load(std::memory_order_relaxed));
}

// Without a pause of its own, a request's answer counts as prompt within this many seconds, for
// the requests of the same server that are asked again.
constexpr double kPromptAnswerSeconds = 10;

// One asking of the request, on a connection of its own: the first (the caller's handle and
// transfer), or an asking again (see HttpOptions::askAgainPauseSeconds), which owns a copy of
// the request and a transfer of its own.
struct Asked {
    CURL* easy = nullptr;
    Transfer* t = nullptr;
    Clock::time_point askedAt;
    bool noted = false;
    Easy copy;
    std::unique_ptr<Transfer> ownTransfer;
};

bool mayAskAgain(const HttpOptions& options) {
    return options.askAgainPauseSeconds > 0 &&
           (!options.mayAskAgain || options.mayAskAgain->load(std::memory_order_relaxed));
}

// A copy of the request that never shares a connection: with HTTP/2 one connection carries
// many requests, and a copy sent over the silent one would hear nothing either.
Easy freshCopy(CURL* easy, Transfer& t) {
    Easy copy(curl_easy_duphandle(easy));
    if (!copy) return copy;
    curl_easy_setopt(copy.get(), CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(copy.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(copy.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(copy.get(), CURLOPT_HEADERDATA, &t);
    return copy;
}

// How a connection that ended without an answer failed.
long failureCode(const Transfer& t, CURLcode rc) {
    if (t.tooLarge) return URLErrorDataLengthExceedsMaximum;
    if (t.outOfMemory) return URLErrorUnknown;
    return codeForCurl(rc);
}

// An answer over the cap, or one there is no memory for, ends the request whatever its other
// connection does: that one asks the same server for the same bytes. Any other failure is the
// connection's own.
bool endsTheRequest(const Transfer& t, CURLcode rc) {
    return t.tooLarge || t.outOfMemory || rc == CURLE_FILESIZE_EXCEEDED;
}

// Runs the transfer on its own multi handle so that the idle timeout and cancellation are
// checked every few milliseconds rather than once a second. The request fails only when every
// connection it opened has failed: a second asking that is answering is kept when the first
// connection is reset, and its answer is taken without asking again.
HttpResult perform(CURL* easy, Transfer& t, const HttpOptions& options, const std::string& url) {
    HttpResult result;
    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        result.error = urlError(URLErrorUnknown);
        return result;
    }
    const auto idle = std::chrono::milliseconds(toMilliseconds(options.timeoutSeconds));
    const auto start = Clock::now();
    // curl bounds the first connection's whole time; a later one is bounded here, by the
    // same deadline.
    const Clock::time_point deadline =
        options.totalTimeoutSeconds > 0
            ? start + std::chrono::milliseconds(toMilliseconds(options.totalTimeoutSeconds))
            : Clock::time_point::max();
    const std::string server = ServerAnswers::serverOf(url);
    ServerAnswers& answers = ServerAnswers::shared();
    std::optional<long> stopCode;
    curl_off_t uploaded = 0;
    t.lastActivity = start;
    // The last progress on any connection, also on one that failed since: asking again is no
    // progress, so that a request nothing answers ends at its idle limit from the first asking.
    Clock::time_point lastActivity = start;
    AskAgainRule::Asking asking;
    asking.lastAskedAt = start;
    // The connections still open, in the order asked; two at most.
    std::vector<Asked> open;
    open.emplace_back();
    open.back().easy = easy;
    open.back().t = &t;
    open.back().askedAt = start;
    // The connection whose answer came, and the failure of the last one that failed.
    CURL* answered = nullptr;
    long lastFailure = URLErrorUnknown;
    auto close = [&](std::vector<Asked>::iterator it) {
        curl_multi_remove_handle(multi.get(), it->easy);
        it->t->body.release();
        open.erase(it);
    };
    // Every answer that begins tells the server's other requests how it answers.
    auto noteBegan = [&](Asked& a) {
        if (a.noted || !a.t->heard) return;
        a.noted = true;
        answers.noteAnswerBegan(
            server, options.answerKind, a.askedAt, a.t->heardAt,
            options.askAgainPauseSeconds > 0 ? options.askAgainPauseSeconds : kPromptAnswerSeconds);
        if (options.answerHeard) options.answerHeard->store(true);
    };
    std::vector<CURL*> failed;
    for (int running = 1;;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            stopCode = URLErrorUnknown;
            break;
        }
        failed.clear();
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg != CURLMSG_DONE || answered || stopCode) continue;
            const auto it = std::find_if(open.begin(), open.end(), [&](const Asked& a) {
                return a.easy == msg->easy_handle;
            });
            if (it == open.end()) continue;
            const CURLcode rc = msg->data.result;
            if (rc == CURLE_OK) {
                answered = it->easy;
            } else if (endsTheRequest(*it->t, rc)) {
                stopCode = failureCode(*it->t, rc);
            } else {
                lastFailure = failureCode(*it->t, rc);
                failed.push_back(it->easy);
            }
        }
        for (Asked& a : open) {
            noteBegan(a);
            lastActivity = std::max(lastActivity, a.t->lastActivity);
        }
        if (answered || stopCode) break;
        if (!failed.empty()) {
            // The others go on; the failure holds the next asking again back for the pause.
            asking.lastFailureAt = Clock::now();
            for (CURL* h : failed)
                close(std::find_if(open.begin(), open.end(),
                                   [h](const Asked& a) { return a.easy == h; }));
            if (open.empty()) {
                stopCode = lastFailure;
                break;
            }
        }
        if (isCancelled(options)) {
            stopCode = URLErrorCancelled;
            break;
        }
        // Sending a body counts as progress too.
        if (curl_off_t sent = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK &&
            sent != uploaded) {
            uploaded = sent;
            lastActivity = t.lastActivity = Clock::now();
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            stopCode = URLErrorTimedOut;
            break;
        }
        if (!uploaded && mayAskAgain(options)) {
            // An answer that trickles in on an open connection is coming; one cut off is not.
            asking.heard =
                std::any_of(open.begin(), open.end(), [](const Asked& a) { return a.t->heard; });
            if (answers.askAgain(server, options.answerKind, asking, now,
                                 options.askAgainPauseSeconds)) {
                // Two connections at most: the newest asking again, which hears nothing
                // either, makes way.
                if (open.size() >= 2) close(std::prev(open.end()));
                ++asking.askings;
                asking.lastAskedAt = now;
                Asked ask;
                ask.ownTransfer = std::make_unique<Transfer>();
                ask.t = ask.ownTransfer.get();
                ask.t->maxBodyBytes = t.maxBodyBytes;
                ask.t->lastActivity = lastActivity;
                ask.askedAt = now;
                ask.copy = freshCopy(easy, *ask.t);
                ask.easy = ask.copy.get();
                if (ask.easy && curl_multi_add_handle(multi.get(), ask.easy) == CURLM_OK)
                    open.push_back(std::move(ask));
                else
                    asking.lastFailureAt = now;
            }
        }
        const auto waited = now - lastActivity;
        if (waited >= idle) {
            stopCode = URLErrorTimedOut;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idle - waited);
        const int waitMs = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 50));
        curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
    }

    const auto from = std::find_if(open.begin(), open.end(),
                                   [answered](const Asked& a) { return a.easy == answered; });
    if (!stopCode && from != open.end()) {
        result.response = std::move(from->t->response);
        result.response.body.assign(from->t->body.view());
        curl_easy_getinfo(answered, CURLINFO_RESPONSE_CODE, &result.response.status);
        if (char* effective = nullptr;
            curl_easy_getinfo(answered, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
            effective) {
            result.response.url = effective;
        }
    } else {
        result.error = urlError(stopCode.value_or(URLErrorUnknown));
    }
    while (!open.empty()) close(std::prev(open.end()));
    return result;
}

HttpResult request(const std::string& url, const std::string* postBody,
                   const HttpOptions& options) {
    initCurlOnce();
    HttpResult result;
    Easy easy(curl_easy_init());
    if (!easy) {
        result.error = urlError(URLErrorUnknown);
        return result;
    }
    CURL* h = easy.get();
    Transfer t;
    t.maxBodyBytes = options.maxBodyBytes;

    Slist headers;
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            headers.release();
            headers.reset(grown);
        }
    };
    addHeader("Cache-Control: no-cache");
    addHeader("Pragma: no-cache");
    for (const auto& [name, value] : options.headers) addHeader(name + ": " + value);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Idle time is watched in the transfer loop; this bounds the connection phase too.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, toMilliseconds(options.timeoutSeconds));
    if (options.totalTimeoutSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, toMilliseconds(options.totalTimeoutSeconds));
    }
    if (options.maxBodyBytes) {
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.maxBodyBytes));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    if (postBody) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    return perform(h, t, options, url);
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

HttpResult httpGet(const std::string& url, const HttpOptions& options) {
    return request(url, nullptr, options);
}

HttpResult httpPostForm(const std::string& url, const QueryItems& form,
                        const HttpOptions& options) {
    HttpOptions withType = options;
    withType.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    const std::string body = formEncode(form);
    return request(url, &body, withType);
}

std::string percentEscape(std::string_view text) {
    // Qt's percent encoding (the byte form of QUrl::toPercentEncoding, so that text that is
    // not UTF-8 passes byte for byte) leaves exactly the unreserved characters, in upper-case hex.
    return QByteArray::fromRawData(text.data(), qsizetype(text.size()))
        .toPercentEncoding()
        .toStdString();
}

std::string formEncode(const QueryItems& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += '&';
        out += percentEscape(name);
        out += '=';
        out += percentEscape(value);
    }
    return out;
}

std::string urlWithQueryItems(const std::string& base, const QueryItems& items) {
    if (items.empty()) return base;
    const auto hash = base.find('#');
    std::string head = base.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : base.substr(hash);
    const auto question = head.find('?');
    if (question == std::string::npos) {
        head += '?';
    } else if (question + 1 != head.size() && head.back() != '&') {
        head += '&';
    }
    return head + formEncode(items) + fragment;
}

}  // namespace platform
