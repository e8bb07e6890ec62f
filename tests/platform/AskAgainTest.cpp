// Asking a silent request again: the rule on its own, then requests against a server whose
// every connection does what the test says, counting the connections and askings it gets.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/AskAgain.h"
#include "platform/Http.h"
#include "tests/support/HttpServer.h"

using namespace platform;
using testsupport::HttpServer;
using testsupport::HttpServerReply;
using testsupport::HttpServerRequest;

namespace {

std::mutex connectsMutex;
std::map<int, int> connectsByPort;

int connectsTo(int port) {
    std::lock_guard lock(connectsMutex);
    const auto it = connectsByPort.find(port);
    return it == connectsByPort.end() ? 0 : it->second;
}

}  // namespace

// Every connect() of the test program passes here on its way to the system's: a refused
// connection leaves no trace at a server, so the attempts are counted where they are made.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto system = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (address && address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const int port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
        std::lock_guard lock(connectsMutex);
        ++connectsByPort[port];
    }
    return system(fd, address, length);
}

namespace {

using Clock = std::chrono::steady_clock;
using Rule = AskAgainRule;

Clock::time_point at(double seconds) {
    return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds + 1000));
}

// What one connection gets for its request.
enum class Answer {
    Now,        // the answer at once
    Never,      // nothing: the connection stays open and silent
    Late,       // the answer after `lateSeconds`
    Trickle,    // the head at once, then the body a byte every `trickleSeconds`
    Close,      // the connection closes as soon as the request has come
    CloseLate,  // the connection closes without an answer after `lateSeconds`
    ResetLate,  // the connection is reset without an answer after `lateSeconds`
    CutLate,    // after `lateSeconds`, the head and half the body, then the connection closes
};

// An answer, and when it comes if not after the server's `lateSeconds`.
struct Reply {
    Reply(Answer answer, double seconds = -1) : answer(answer), seconds(seconds) {}
    Answer answer;
    double seconds;
};

// A server of raw connections on 127.0.0.1. Each asking of a path is answered as the script
// says for that path and the asking's number (1 for the first). It counts connections and
// askings; refuse() closes its listening socket, so that new connections are refused while
// the open ones stay as they are.
class ScriptedServer {
public:
    using Script = std::function<Reply(const std::string& path, int asking)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("ScriptedServer: no socket");
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    ~ScriptedServer() {
        stopping_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& t : connections) t.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int askings(const std::string& path) const {
        std::lock_guard lock(mutex_);
        const auto it = askings_.find(path);
        return it == askings_.end() ? 0 : it->second;
    }
    int connections() const { return accepted_; }
    // Returns once the listening socket is closed.
    void refuse() {
        refusing_ = true;
        std::unique_lock lock(mutex_);
        closed_.wait(lock, [this] { return listener_ < 0; });
    }

    double lateSeconds = 2;
    double trickleSeconds = 0.1;

private:
    // The listening socket is this thread's alone: it closes it when refusing starts.
    void acceptAll() {
        while (!stopping_ && !refusing_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) != 1) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted_;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
        std::lock_guard lock(mutex_);
        ::close(listener_);
        listener_ = -1;
        closed_.notify_all();
    }

    // Waits `seconds`, or less when the server goes.
    bool pause(double seconds) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(seconds));
        while (Clock::now() < end && !stopping_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !stopping_;
    }

    void serve(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 50) != 1) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, std::size_t(n));
        }
        const auto space = request.find(' ');
        const std::string path =
            space == std::string::npos
                ? ""
                : request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        int asking;
        {
            std::lock_guard lock(mutex_);
            asking = ++askings_[path];
        }
        const Reply reply = script_(path, asking);
        const double late = reply.seconds >= 0 ? reply.seconds : lateSeconds;
        const std::string body = path + " " + std::to_string(asking);
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        auto send = [fd](const std::string& bytes) {
            return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
        };
        switch (reply.answer) {
            case Answer::Now:
                send(head + body);
                break;
            case Answer::Never:
                pause(1e9);
                break;
            case Answer::Late:
                if (pause(late)) send(head + body);
                break;
            case Answer::Trickle:
                if (!send(head)) break;
                for (const char c : body)
                    if (!pause(trickleSeconds) || !send(std::string(1, c))) break;
                break;
            case Answer::Close:
                break;
            case Answer::CloseLate:
                pause(late);
                break;
            case Answer::ResetLate:
                if (pause(late)) {
                    // Closed with nothing left to linger: the peer gets a reset.
                    const linger abort{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                }
                break;
            case Answer::CutLate:
                if (pause(late)) send(head + body.substr(0, body.size() / 2));
                break;
        }
        ::close(fd);
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false, refusing_ = false;
    std::condition_variable closed_;
    std::atomic<int> accepted_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, int> askings_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

constexpr double kPause = 0.5;
// For a test whose server must begin an answer within the pause.
constexpr double kUnhurriedPause = 5;

HttpOptions askingAgain(double idleSeconds) {
    HttpOptions options;
    options.timeoutSeconds = idleSeconds;
    options.askAgainPauseSeconds = kPause;
    options.answerKind = "field";
    return options;
}

bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The server has answered a request of the kind at once: it answers the kind promptly.
void answeredPromptlyBefore(ScriptedServer& server) {
    ASSERT_TRUE(httpGet(server.url("/before"), askingAgain(10)).ok());
}

// Starts the silent request on a thread of its own, once its asking has arrived lets another
// request (of another kind) overtake it, and waits for the silent one's result.
HttpResult overtaken(ScriptedServer& server, const std::string& path, const HttpOptions& options) {
    auto silent =
        std::async(std::launch::async, [&] { return httpGet(server.url(path), options); });
    EXPECT_TRUE(waitUntil([&] { return server.askings(path) == 1; }));
    HttpOptions other;
    other.timeoutSeconds = 10;
    EXPECT_TRUE(httpGet(server.url("/other"), other).ok());
    return silent.get();
}

// A field file of the sample data, as the map service loads it from the stand-in.
std::string sampleField(int hour) {
    char name[32];
    std::snprintf(name, sizeof name, "t_500_%03d.png", hour);
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/tools/standin/sample/grib/t/500/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The map service's cap on a data file's answer, and an idle limit that only a hang reaches.
constexpr std::size_t kDataFileCap = std::size_t(32) << 20;
constexpr double kHangSeconds = 30;

// A field load as the map service asks it (its kind the product), asked again after a pause of
// `pauseSeconds`.
HttpOptions fieldLoad(double pauseSeconds = kPause) {
    HttpOptions options = askingAgain(kHangSeconds);
    options.askAgainPauseSeconds = pauseSeconds;
    options.answerKind = "t";
    options.maxBodyBytes = kDataFileCap;
    return options;
}

// The askings of one file at the tests' HTTP server, numbered as they come (1 for the first),
// each answered as the script says; notes those whose client hung up while their answer was
// held back. Made before the server, so that it outlives the server's workers.
class FileAskings {
public:
    using Script = std::function<HttpServerReply(int asking, const FileAskings& askings)>;

    explicit FileAskings(Script script) : script_(std::move(script)) {}

    testsupport::HttpServerHandler handler() {
        return [this](const HttpServerRequest&) {
            const int asking = ++count_;
            HttpServerReply reply = script_(asking, *this);
            reply.onHangUp = [this, asking] {
                std::lock_guard lock(mutex_);
                hungUp_.insert(asking);
            };
            return reply;
        };
    }
    int count() const { return count_; }
    bool hungUp(int asking) const {
        std::lock_guard lock(mutex_);
        return hungUp_.count(asking) != 0;
    }
    std::string hangUps() const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const int asking : hungUp_) text += " " + std::to_string(asking);
        return text.empty() ? " none" : text;
    }

private:
    Script script_;
    std::atomic<int> count_ = 0;
    mutable std::mutex mutex_;
    std::set<int> hungUp_;
};

// Held open and silent until its client goes.
HttpServerReply silentField(int hour) {
    HttpServerReply reply{200, sampleField(hour), "image/png"};
    reply.holdUntil = [] { return false; };
    return reply;
}

// Asks `server` for a field file answered by `askings`, after another field file it answers
// at once: the server then counts as one that answers fields promptly, the evidence for asking
// again.
HttpResult askForField(HttpServer& server, FileAskings& askings, double pauseSeconds = kPause) {
    server.on("/before", HttpServerReply{200, sampleField(24), "image/png"});
    server.on("/t_500_000.png", askings.handler());
    EXPECT_TRUE(httpGet(server.url("/before"), fieldLoad(pauseSeconds)).ok());
    return httpGet(server.url("/t_500_000.png"), fieldLoad(pauseSeconds));
}

}  // namespace

// Each condition of the rule, with every other one met. The pause is 10 s.
TEST(AskAgainRule, AsksAgainOnlyWhileTheServerAnswersTheKindPromptly) {
    struct Case {
        const char* what;
        Rule::Asking asking;
        Rule::Evidence evidence;
        double now;
        bool askAgain;
    };
    const Rule::Asking silent{1, at(0), std::nullopt, false};
    // The kind answered promptly, never asked again.
    const Rule::Evidence prompt{0.2, at(-5), std::nullopt, 0};
    auto with = [](auto value, auto change) {
        change(value);
        return value;
    };
    const Case cases[] = {
        {"silent for the pause, the kind prompt", silent, prompt, 10, true},
        {"just short of the pause", silent, prompt, 10 - 1e-6, false},
        {"a byte has come: the answer is coming", with(silent, [](auto& a) { a.heard = true; }),
         prompt, 30, false},
        {"asked twice again already", with(silent, [](auto& a) { a.askings = 3; }), prompt, 30,
         false},
        {"asked once again, the pause ago", with(silent, [](auto& a) { a.askings = 2; }), prompt,
         10, true},
        {"an asking failed within the pause",
         with(silent, [](auto& a) { a.lastFailureAt = at(5); }), prompt, 14, false},
        {"an asking failed the pause ago", with(silent, [](auto& a) { a.lastFailureAt = at(5); }),
         prompt, 15, true},
        {"the kind is slow", silent, with(prompt, [](auto& e) { e.kindWaitSeconds = 12.0; }), 30,
         false},
        {"the kind's last answer began just at the pause", silent,
         with(prompt, [](auto& e) { e.kindWaitSeconds = 10.0; }), 30, false},
        {"the kind not answered yet", silent, Rule::Evidence{}, 30, false},
        // While the kind is silent, it is tried at spacings of 10, 20 and then 40 s.
        {"the kind asked again 9 s ago", silent,
         with(prompt, [](auto& e) { e.lastAskedAgainAt = at(1), e.askedAgainSincePrompt = 1; }), 10,
         false},
        {"the kind asked again 10 s ago, once", silent,
         with(prompt, [](auto& e) { e.lastAskedAgainAt = at(0), e.askedAgainSincePrompt = 0; }), 10,
         true},
        {"the kind asked again 19 s ago, once since its last prompt answer", silent,
         with(prompt, [](auto& e) { e.lastAskedAgainAt = at(1), e.askedAgainSincePrompt = 1; }), 20,
         false},
        {"the kind asked again 20 s ago, once", silent,
         with(prompt, [](auto& e) { e.lastAskedAgainAt = at(0), e.askedAgainSincePrompt = 1; }), 20,
         true},
        {"the kind asked again 39 s ago, five times", silent,
         with(prompt, [](auto& e) { e.lastAskedAgainAt = at(1), e.askedAgainSincePrompt = 5; }), 40,
         false},
        {"the kind asked again 40 s ago, five times", silent,
         with(prompt, [](auto& e) { e.lastAskedAgainAt = at(0), e.askedAgainSincePrompt = 5; }), 40,
         true},
        // An asking of the kind made after this one's last was answered promptly: the kind
        // answers again, and this connection hangs: asked again at once.
        {"overtaken by its kind, the kind asked again just now", silent,
         with(prompt,
              [](auto& e) {
                  e.latestPromptAsking = at(3), e.lastAskedAgainAt = at(9.5),
                  e.askedAgainSincePrompt = 0;
              }),
         10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rule::shouldAskAgain(c.asking, c.evidence, at(c.now), 10), c.askAgain);
    }
}

// Requests deciding together: one probe of a kind, then the spacing; an answer of the kind
// asked after a silent request lets it be asked again at once.
TEST(AskAgainRule, TheRecordsMakeOneProbeAKindAtATime) {
    ServerAnswers answers;
    const std::string server = "http://127.0.0.1:1";
    const Rule::Asking silent{1, at(0), std::nullopt, false};
    answers.noteAnswerBegan(server, "u", at(-2), at(-1.9), 10);
    answers.noteAnswerBegan(server, "v", at(-2), at(-1.9), 10);
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(10), 10));
    EXPECT_FALSE(answers.askAgain(server, "u", silent, at(10), 10)) << "a second probe at once";
    EXPECT_TRUE(answers.askAgain(server, "v", silent, at(10), 10)) << "another kind";
    EXPECT_FALSE(answers.askAgain(server, "t", silent, at(10), 10)) << "a kind not answered yet";
    EXPECT_FALSE(answers.askAgain("http://127.0.0.1:2", "u", silent, at(10), 10))
        << "another server";
    EXPECT_FALSE(answers.askAgain(server, "u", silent, at(29), 10));
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(30), 10));
    // The kind answers again: an asking made after the silent one's is answered promptly.
    answers.noteAnswerBegan(server, "u", at(31), at(31.1), 10);
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(31.2), 10));
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(31.3), 10));
    // Answered late, the kind is slow.
    answers.noteAnswerBegan(server, "u", at(20), at(32), 10);
    EXPECT_FALSE(answers.askAgain(server, "u", silent, at(60), 10));
}

// While a kind stays silent its probes are spaced 10, 20, then 40 s; a prompt answer of the
// kind starts the spacing at 10 s again, so that a kind that answered again and then hangs
// once more is tried as soon as one that never hung.
TEST(AskAgainRule, APromptAnswerStartsTheKindsSpacingAnew) {
    ServerAnswers answers;
    const std::string server = "http://127.0.0.1:1";
    answers.noteAnswerBegan(server, "u", at(-2), at(-1.9), 10);
    const Rule::Asking silent{1, at(0), std::nullopt, false};
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(10), 10));
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(30), 10));
    EXPECT_FALSE(answers.askAgain(server, "u", silent, at(69), 10));
    EXPECT_TRUE(answers.askAgain(server, "u", silent, at(70), 10));
    // The kind answers an asking made at 71 at once; a load asked at 72 hears nothing.
    answers.noteAnswerBegan(server, "u", at(71), at(71.1), 10);
    const Rule::Asking later{1, at(72), std::nullopt, false};
    EXPECT_TRUE(answers.askAgain(server, "u", later, at(82), 10))
        << "the spacing stayed at its longest after a prompt answer";
    // From there it grows again: 20 s after that probe.
    const Rule::Asking another{1, at(85), std::nullopt, false};
    EXPECT_FALSE(answers.askAgain(server, "u", another, at(101), 10));
    EXPECT_TRUE(answers.askAgain(server, "u", another, at(102), 10));
}

TEST(AskAgainRule, ServersAreTheirSchemeHostAndPort) {
    EXPECT_EQ(ServerAnswers::serverOf("http://127.0.0.1:8080/grib/u/x.png?a=1"),
              "http://127.0.0.1:8080");
    EXPECT_EQ(ServerAnswers::serverOf("https://example.org?x"), "https://example.org");
    EXPECT_EQ(ServerAnswers::serverOf("https://example.org"), "https://example.org");
    EXPECT_NE(ServerAnswers::serverOf("http://127.0.0.1:8080/"),
              ServerAnswers::serverOf("http://127.0.0.1:8081/"));
}

// A connection that hangs while its server answers its kind promptly is asked again on a fresh
// connection, and the first answer is taken.
TEST(AskAgain, AHangingConnectionIsAskedAgainWhileTheKindAnswersPromptly) {
    ScriptedServer server([](const std::string& path, int asking) {
        return path == "/hung" && asking == 1 ? Answer::Never : Answer::Now;
    });
    answeredPromptlyBefore(server);
    const HttpResult result = httpGet(server.url("/hung"), askingAgain(10));
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.body, "/hung 2");
    EXPECT_EQ(server.askings("/hung"), 2);
    EXPECT_EQ(server.connections(), 3);  // before, hung, the second asking
}

// However long a request stays silent, it is asked three times at most, and it times out at
// its idle limit.
TEST(AskAgain, ARequestIsAskedThreeTimesAtMost) {
    ScriptedServer server(
        [](const std::string& path, int) { return path == "/hung" ? Answer::Never : Answer::Now; });
    answeredPromptlyBefore(server);
    const HttpResult result = httpGet(server.url("/hung"), askingAgain(4));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->code, URLErrorTimedOut);
    EXPECT_EQ(server.askings("/hung"), 3);
}

// Without leave, or without a prompt answer of its kind to go by, a silent request is asked
// once and times out at the idle limit as any other.
TEST(AskAgain, SilenceAloneAsksNothingAgain) {
    struct Case {
        const char* what;
        Answer before;   // how the server answered a request before
        bool ofTheKind;  // that request was of the silent one's kind
        bool leave;
    };
    const Case cases[] = {
        {"the kind not answered yet, while the server answers others at once", Answer::Now, false,
         true},
        {"the kind answered late", Answer::Late, true, true},
        {"no leave to ask again", Answer::Now, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([&](const std::string& path, int) {
            return path == "/hung" ? Answer::Never : c.before;
        });
        server.lateSeconds = 4 * kPause;
        HttpOptions before = askingAgain(10);
        if (!c.ofTheKind) before.answerKind = "another";
        ASSERT_TRUE(httpGet(server.url("/before"), before).ok());
        std::atomic<bool> leave = c.leave;
        HttpOptions options = askingAgain(2);
        options.mayAskAgain = &leave;
        const HttpResult result = httpGet(server.url("/hung"), options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->code, URLErrorTimedOut);
        EXPECT_EQ(server.askings("/hung"), 1);
    }
}

// A server that is slow with a kind (every answer late) is asked each file once, even while it
// answers other requests at once.
TEST(AskAgain, ASlowKindIsAskedOnce) {
    ScriptedServer server(
        [](const std::string& path, int) { return path == "/other" ? Answer::Now : Answer::Late; });
    server.lateSeconds = 4 * kPause;
    // The kind's first answer takes its time: the server is slow with it.
    ASSERT_TRUE(httpGet(server.url("/first"), askingAgain(10)).ok());
    const HttpResult result = overtaken(server, "/slow", askingAgain(10));
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.body, "/slow 1");
    EXPECT_EQ(server.askings("/slow"), 1);
}

// An answer that trickles in for longer than the pause is coming: it is not asked again, and
// arrives whole.
TEST(AskAgain, ATricklingAnswerIsNotAskedAgain) {
    ScriptedServer server([](const std::string& path, int) {
        return path == "/trickle" ? Answer::Trickle : Answer::Now;
    });
    server.trickleSeconds = 0.2;  // "/trickle 1": 10 bytes, twice the pause and more
    answeredPromptlyBefore(server);
    const HttpResult result = httpGet(server.url("/trickle"), askingAgain(10));
    ASSERT_TRUE(result.ok()) << result.error->description;
    EXPECT_EQ(result.response.body, "/trickle 1");
    EXPECT_EQ(server.askings("/trickle"), 1);
}

// The idle limit counts the last byte on either connection: a second asking whose answer
// trickles in keeps the request going past the limit, and its answer is taken; while neither
// hears anything, the limit counts from the first asking.
TEST(AskAgain, TheIdleLimitCountsBothConnections) {
    {
        ScriptedServer server([](const std::string& path, int asking) {
            if (path != "/hung") return Answer::Now;
            return asking == 1 ? Answer::Never : Answer::Trickle;
        });
        server.trickleSeconds = 0.3;  // "/hung 2": 7 bytes over 2 s, past the 1.5-s limit
        answeredPromptlyBefore(server);
        const HttpResult result = httpGet(server.url("/hung"), askingAgain(1.5));
        ASSERT_TRUE(result.ok()) << result.error->description;
        EXPECT_EQ(result.response.body, "/hung 2");
    }
    {
        // Every later asking's answer begins 1.8 s after it, past the limit of 2 s counted from
        // the first asking, and within it if it were counted from the second.
        ScriptedServer server([](const std::string& path, int asking) {
            if (path != "/hung") return Answer::Now;
            return asking == 1 ? Answer::Never : Answer::Late;
        });
        server.lateSeconds = 1.8;
        answeredPromptlyBefore(server);
        const HttpResult result = httpGet(server.url("/hung"), askingAgain(2));
        ASSERT_FALSE(result.ok()) << "the limit was counted from a later asking";
        EXPECT_EQ(result.error->code, URLErrorTimedOut);
        EXPECT_GE(server.askings("/hung"), 2);
    }
}

// Askings again that fail at once, because new connections are closed as they come or are
// refused, are few: each waits the pause after the last failure and the kind's spacing, and
// there are two at most, however many turns the transfer loop takes meanwhile. The request
// times out at its idle limit.
TEST(AskAgain, AskingsAgainThatFailAtOnceAreFew) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "closed at once");
        std::atomic<bool> failing = false;
        ScriptedServer server([&](const std::string& path, int) {
            if (failing) return Answer::Close;
            return path == "/hung" ? Answer::Never : Answer::Now;
        });
        answeredPromptlyBefore(server);
        // A pause long enough that the network fails before it ends on a loaded machine, and
        // an idle limit that leaves room for more askings than the rule allows.
        HttpOptions options = askingAgain(10);
        options.askAgainPauseSeconds = 1.5;
        auto silent =
            std::async(std::launch::async, [&] { return httpGet(server.url("/hung"), options); });
        ASSERT_TRUE(waitUntil([&] { return server.askings("/hung") == 1; }));
        // From here on the network fails every new connection.
        if (refused)
            server.refuse();
        else
            failing = true;
        const int connectsBefore = connectsTo(server.port());
        const HttpResult result = silent.get();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->code, URLErrorTimedOut);
        EXPECT_EQ(connectsTo(server.port()) - connectsBefore, 2);
        if (!refused) {
            EXPECT_EQ(server.askings("/hung"), 3);
        }
    }
}

// A second asking that fails (its connection closes without an answer) holds the next asking
// back for the pause from its failure, even while the kind answers promptly after each asking,
// which lets the rule ask again at once without waiting for the probes' spacing. The pause is
// 2 s: the second asking goes at 2 s and fails at 3.6 s; the third may go at 5.6 s, after the
// idle limit of 4.8 s (it would go at 4 s without the pause from the failure, and be answered).
TEST(AskAgain, AFailedAskingAgainHoldsTheNextBackForThePause) {
    ServerAnswers::shared().clear();
    ScriptedServer server([](const std::string& path, int asking) {
        if (path != "/hung") return Answer::Now;
        return asking == 1 ? Answer::Never : asking == 2 ? Answer::CloseLate : Answer::Now;
    });
    server.lateSeconds = 1.6;
    HttpOptions kind = askingAgain(10);
    kind.askAgainPauseSeconds = 2;
    HttpOptions options = askingAgain(4.8);
    options.askAgainPauseSeconds = 2;
    ASSERT_TRUE(httpGet(server.url("/before"), kind).ok());
    auto silent =
        std::async(std::launch::async, [&] { return httpGet(server.url("/hung"), options); });
    ASSERT_TRUE(waitUntil([&] { return server.askings("/hung") == 1; }));
    // The kind answers an asking made after each of the silent request's.
    EXPECT_TRUE(httpGet(server.url("/after-first"), kind).ok());
    ASSERT_TRUE(waitUntil([&] { return server.askings("/hung") == 2; }));
    EXPECT_TRUE(httpGet(server.url("/after-second"), kind).ok());
    const HttpResult result = silent.get();
    ASSERT_FALSE(result.ok()) << "asked again within the pause after a failed asking: "
                              << result.response.body;
    EXPECT_EQ(result.error->code, URLErrorTimedOut);
    EXPECT_EQ(server.askings("/hung"), 2);
}

// A request fails only when every connection it opened has failed: a connection that fails
// leaves the other going, and the answer that comes is taken without asking again. The pause
// is 1 s: the second asking goes at 1 s, a third at 3 s (the kind's spacing of 2 s; the pause
// after a failure at 1.5 s ends before). Two connections are open at most.
TEST(AskAgain, AFailedConnectionLeavesTheOtherGoing) {
    struct Case {
        const char* what;
        Reply first, second;  // every later asking hears nothing
        double idleSeconds;
        const char* body;  // the answer taken, or nullptr for a failure
        long error;
        int askings;
    };
    // clang-format off
    const Case cases[] = {
        {"the first reset while the second's answer trickles in",
         {Answer::ResetLate, 1.5}, Answer::Trickle, 10, "/x 2", 0, 2},
        {"the first reset while the second is silent, its answer coming later",
         {Answer::ResetLate, 1.5}, {Answer::Late, 1.0}, 10, "/x 2", 0, 2},
        {"the first's answer cut off while the second is silent",
         {Answer::CutLate, 1.5}, {Answer::Late, 1.0}, 10, "/x 2", 0, 2},
        {"the second reset while the first is silent, its answer coming later",
         {Answer::Late, 2.0}, {Answer::ResetLate, 0.5}, 10, "/x 1", 0, 2},
        {"both fail, the second first",
         {Answer::ResetLate, 1.5}, Answer::Close, 10, nullptr, URLErrorNetworkConnectionLost, 2},
        {"both fail, the first first",
         {Answer::ResetLate, 1.5}, {Answer::ResetLate, 1.0}, 10, nullptr,
         URLErrorNetworkConnectionLost, 2},
        {"the first reset and the second silent past the third asking, which leaves it going",
         {Answer::ResetLate, 1.5}, {Answer::Late, 2.5}, 10, "/x 2", 0, 3},
        {"the first reset and every later asking silent: three askings at most, then the idle "
         "limit from the first asking",
         {Answer::ResetLate, 1.5}, Answer::Never, 4, nullptr, URLErrorTimedOut, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([&](const std::string& path, int asking) -> Reply {
            if (path != "/x") return Answer::Now;
            return asking == 1 ? c.first : asking == 2 ? c.second : Answer::Never;
        });
        server.trickleSeconds = 0.2;  // "/x 2": 4 bytes, the last at 1.8 s
        HttpOptions options = askingAgain(c.idleSeconds);
        options.askAgainPauseSeconds = 1;
        ASSERT_TRUE(httpGet(server.url("/before"), options).ok());
        const HttpResult result = httpGet(server.url("/x"), options);
        // Every case runs, also after one has failed.
        if (c.body) {
            EXPECT_TRUE(result.ok()) << result.error->description;
            EXPECT_EQ(result.response.status, 200);
            EXPECT_EQ(result.response.body, c.body);
        } else if (!result.ok()) {
            EXPECT_EQ(result.error->code, c.error) << result.error->description;
        } else {
            ADD_FAILURE() << "answered: " << result.response.body;
        }
        EXPECT_EQ(server.askings("/x"), c.askings);
        // One asking a connection: nothing is asked again on a connection that failed.
        EXPECT_EQ(server.connections(), 1 + c.askings);
    }
}

// The request's whole time bounds every connection it opens, counted from its first asking: a
// second asking whose answer trickles on after the first connection was reset ends with it.
// The pause is 1 s and the whole time 2.5 s; the second asking's answer would be whole at 3 s.
TEST(AskAgain, TheWholeTimeBoundsEveryConnection) {
    ScriptedServer server([](const std::string& path, int asking) -> Reply {
        if (path != "/x") return Answer::Now;
        return asking == 1 ? Reply(Answer::ResetLate, 1.5)
                           : Reply(asking == 2 ? Answer::Trickle : Answer::Never);
    });
    server.trickleSeconds = 0.5;  // "/x 2": 4 bytes, the last at 3 s
    HttpOptions options = askingAgain(10);
    options.askAgainPauseSeconds = 1;
    ASSERT_TRUE(httpGet(server.url("/before"), options).ok());
    options.totalTimeoutSeconds = 2.5;
    const HttpResult result = httpGet(server.url("/x"), options);
    ASSERT_FALSE(result.ok()) << "answered past the whole time: " << result.response.body;
    EXPECT_EQ(result.error->code, URLErrorTimedOut) << result.error->description;
    EXPECT_EQ(server.askings("/x"), 2);
}

// Two connections at most: a request whose first connection and first asking again both hear
// nothing is asked a third time on a fresh connection, for which the asking again makes way,
// not the first connection, which may have been about to answer all along. The first
// connection's answer, coming after the third asking, is taken. The server lets it go only once
// the third asking has come and the client has hung up on the second; the second and third stay
// silent until their client goes.
TEST(AskAgain, TheFirstConnectionStaysWhenAskedAThirdTime) {
    ServerAnswers::shared().clear();
    const std::string first = sampleField(0);
    ASSERT_GT(first.size(), 1000u);
    FileAskings askings([&](int asking, const FileAskings& all) {
        if (asking != 1) return silentField(3 * (asking - 1));
        HttpServerReply reply{200, first, "image/png"};
        reply.holdUntil = [&all] { return all.count() >= 3 && all.hungUp(2); };
        return reply;
    });
    HttpServer server;
    const HttpResult result = askForField(server, askings);
    ASSERT_TRUE(result.ok()) << result.error->description << "; askings " << askings.count()
                             << ", hung up on" << askings.hangUps();
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.response.header("content-type"), "image/png");
    EXPECT_TRUE(result.response.body == first) << "the answer of another asking was taken";
    EXPECT_EQ(askings.count(), 3);
    // The third asking is closed with the request; the first was never closed while held.
    EXPECT_TRUE(waitUntil([&] { return askings.hungUp(3); })) << askings.hangUps();
    EXPECT_FALSE(askings.hungUp(1));
}

// An answer over the cap ends the request at once, on whichever of its two connections it
// comes: the other, which the server holds open and silent until its client goes, is not
// waited for, and is closed with the request. The answer is a field file followed by blanks
// past the cap, with its length stated (refused at its head) or without one (refused as its
// bytes pass the cap).
TEST(AskAgain, AnAnswerOverTheCapEndsTheRequestAtOnce) {
    std::string huge = sampleField(0);
    ASSERT_GT(huge.size(), 1000u);
    huge.resize(kDataFileCap + 1, ' ');
    struct Case {
        const char* what;
        int overCap;  // the asking whose answer is over the cap
        bool chunked;
    };
    const Case cases[] = {
        {"on the asking again, its length stated", 2, false},
        {"on the asking again, without a length", 2, true},
        {"on the first connection once asked again, its length stated", 1, false},
        {"on the first connection once asked again, without a length", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerAnswers::shared().clear();
        FileAskings askings([&](int asking, const FileAskings& all) {
            if (asking != c.overCap) return silentField(3 * (asking - 1));
            HttpServerReply reply{200, huge, "image/png"};
            reply.chunked = c.chunked;
            // The first connection says nothing until it is asked again.
            if (asking == 1) reply.holdUntil = [&all] { return all.count() >= 2; };
            return reply;
        });
        HttpServer server;
        // The over-cap answer must begin before the client's probe spacing would ask a third
        // time, which would close the connection it comes on: the pause is far above the
        // milliseconds the server takes to begin it, even in the sanitizer build on a loaded
        // machine, where the half-second pause was seen to run out first.
        const HttpResult result = askForField(server, askings, kUnhurriedPause);
        if (result.ok()) {
            ADD_FAILURE() << "answered " << result.response.length() << " bytes";
            continue;
        }
        EXPECT_EQ(result.error->code, URLErrorDataLengthExceedsMaximum)
            << result.error->description << "; askings " << askings.count() << ", hung up on"
            << askings.hangUps();
        EXPECT_TRUE(result.response.body.empty());
        EXPECT_EQ(askings.count(), 2);
        const int silent = 3 - c.overCap;
        EXPECT_TRUE(waitUntil([&] { return askings.hungUp(silent); })) << askings.hangUps();
    }
}
