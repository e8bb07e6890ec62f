// The stand-in under many slow answers at once, as a static file server: an answer whose
// client has hung up ends and frees its worker, and control requests are answered while every
// worker holds a slow answer for a client that still waits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HangGuard.h"
#include "tests/support/StandinProcess.h"
#include "tools/standin/DataSet.h"
#include "tools/standin/StandinServer.h"

using standin::StandinServer;

namespace {

// How long a provoked wait lasts here: far beyond every bound the tests wait with, so that
// only a client hanging up (or the stand-in stopping) ends it.
constexpr const char* kSeconds = "600";

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool sendGet(int fd, const std::string& target) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return ::write(fd, request.data(), request.size()) == ssize_t(request.size());
}

// Clients that each send one request on a connection of their own, `target` followed by the
// client's number, and read nothing; they hang up (close their connections) when told or when
// the object goes.
class WaitingClients {
public:
    WaitingClients(int port, const std::string& target, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(port);
            if (fd < 0) continue;
            fds_.push_back(fd);
            if (!sendGet(fd, target + std::to_string(i))) return;
            ++sent_;
        }
    }
    ~WaitingClients() { hangUp(); }
    WaitingClients(const WaitingClients&) = delete;
    WaitingClients& operator=(const WaitingClients&) = delete;

    int sent() const { return sent_; }
    void hangUp() {
        for (const int fd : fds_) ::close(fd);
        fds_.clear();
    }

private:
    std::vector<int> fds_;
    int sent_ = 0;
};

int statusOf(const testsupport::StandinProcess& service, const std::string& target) {
    httplib::Client client("127.0.0.1", service.port());
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    const auto result = client.Get(target.c_str());
    return result ? result->status : 0;
}

// Whether an ordinary request is answered with 200 (not turned away for busy workers) before
// `seconds` have passed.
bool answeredWithin(const testsupport::StandinProcess& service, const std::string& target,
                    double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const int status = statusOf(service, target);
        if (status == 200) return true;
        if (status != 503 || std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(10000);
    }
}

// The first log line that holds `text`, or nothing.
std::string logLine(const testsupport::StandinProcess& service, const std::string& text) {
    const std::string log = service.log();
    const size_t at = log.find(text);
    if (at == std::string::npos) return {};
    const size_t begin = log.rfind('\n', at);
    const size_t start = begin == std::string::npos ? 0 : begin + 1;
    return log.substr(start, log.find('\n', at) - start);
}

constexpr const char* kTarget = "/storms/tc.xml?client=";

// More clients than ordinary workers: once the workers all hold one, the rest are turned away
// with 503 (on the workers kept for control requests). Whether that many were.
bool everyWorkerHolds(const testsupport::StandinProcess& service, int clients) {
    return service.waitForLog(" 503 ", clients - StandinServer::kWorkers);
}

// Every worker holds a slow or dripping answer; the clients hang up. Each answer ends (its line
// is logged, saying the client hung up) and the workers answer anew. Without the hang-up
// ending the answers, the workers would stay held for the whole wait.
TEST(StandinWorkersTest, AnswersWhoseClientsHungUpFreeTheirWorkers) {
    for (const std::string kind : {"slow:", "drip:"}) {
        SCOPED_TRACE(kind);
        // Set at the start: no control request's connection is still being closed when the
        // clients come, so each of them holds a worker of its own.
        testsupport::StandinProcess service({"--fault", "/storms/=" + kind + kSeconds});
        const int count = StandinServer::kWorkers + 8;
        WaitingClients clients(service.port(), kTarget, count);
        ASSERT_EQ(clients.sent(), count);
        ASSERT_TRUE(everyWorkerHolds(service, count)) << service.log();

        clients.hangUp();
        const bool ended = service.waitForLog("GET /storms/tc.xml?client=", count);
        EXPECT_TRUE(ended) << service.log();
        if (!ended) continue;
        EXPECT_EQ(service.logCount(" client hung up"), StandinServer::kWorkers) << service.log();
        // A worker logs its answer before it takes the next connection: the bound only
        // guards against a hang.
        EXPECT_TRUE(answeredWithin(service, "/MapService.php?method=getParameters", 60));
    }
}

// A huge or endless answer to a client that has read its start and hung up ends there.
TEST(StandinWorkersTest, HugeAndEndlessAnswersEndWhenTheirClientHangsUp) {
    testsupport::StandinProcess service;
    for (const std::string kind : {"huge", "endless"}) {
        SCOPED_TRACE(kind);
        const std::string target = "/storms/tc.xml?" + kind;
        ASSERT_EQ(service.setFault("/storms/", kind, 1), 200);
        const int fd = connectTo(service.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendGet(fd, target));
        std::string start;
        char buffer[4096];
        for (ssize_t n; start.size() < (1u << 20) && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            start.append(buffer, size_t(n));
        ::close(fd);
        ASSERT_EQ(start.rfind("HTTP/1.1 200 ", 0), 0u) << start.substr(0, 200);
        ASSERT_GE(start.size(), 1u << 20);
        ASSERT_TRUE(service.waitForLog("GET " + target + " 200 ")) << service.log();
        EXPECT_NE(logLine(service, "GET " + target).find(" client hung up"), std::string::npos)
            << service.log();
    }
}

// Every worker holds a slow answer for a client that still waits, and more requests come than
// there are workers: control requests are answered all the same, an ordinary one is turned
// away at once with 503, and none of the waiting clients is given up on.
TEST(StandinWorkersTest, ControlRequestsAreAnsweredWhileEveryWorkerIsHeld) {
    testsupport::StandinProcess service({"--fault", std::string("/storms/=slow:") + kSeconds});
    const int count = StandinServer::kWorkers + StandinServer::kControlWorkers + 8;
    WaitingClients clients(service.port(), kTarget, count);
    ASSERT_EQ(clients.sent(), count);
    ASSERT_TRUE(everyWorkerHolds(service, count)) << service.log();

    using Form = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* path;
        Form form;
        int status;
    } controls[] = {
        {"/_standin/fault", {{"prefix", "/nothing/"}, {"kind", "500"}}, 200},
        {"/_standin/fault", {{"prefix", "/"}, {"kind", "slower"}}, 400},
        {"/_standin/run", {{"hours", "1"}}, 200},
        {"/_standin/unknown", {}, 404},
    };
    for (const auto& c : controls) EXPECT_EQ(service.control(c.path, c.form), c.status) << c.path;
    EXPECT_EQ(statusOf(service, "/MapService.php?method=getParameters"), 503);
    // The slow answers all wait still: only those turned away are logged. (A worker may not
    // have read its request yet; the fault still holds for it.)
    EXPECT_EQ(service.logCount("GET /storms/tc.xml?client="), count - StandinServer::kWorkers)
        << service.log();
    EXPECT_EQ(service.logCount(" client hung up"), 0);
    // Last, as it lets a worker that has not read its request yet answer at once.
    EXPECT_EQ(service.control("/_standin/clear"), 200);
}

// A stop that comes at once, right after the stand-in said its port (a test that only wants a
// port nobody listens on), ends it as any other: the HTTP server ignored a stop that came
// before its loop ran, and the stand-in then served for ever.
TEST(StandinWorkersTest, AStopRightAfterTheStartEndsTheStandin) {
    for (int start = 0; start < 40; ++start) {
        testsupport::HangGuard guard("the stand-in stopped at once, start " +
                                     std::to_string(start));
        // Started, and stopped as it goes out of scope.
        testsupport::StandinProcess standin;
    }
}

// Tests count the requests of a client in the log as soon as the client has its answer: the
// line of an answer that is sent whole (a file, a provoked error page, half a document, nothing
// at all, a missing file, a refused method) is in the log before its client can read the
// answer. Logged after the answer had gone, a count taken at once missed a request now and
// then, and a count from a mark taken at once caught the line of the answer before.
TEST(StandinWorkersTest, AClientThatHasItsAnswerFindsItsLine) {
    testsupport::StandinProcess service;
    httplib::Client client("127.0.0.1", service.port());
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    const struct {
        const char* fault;  // on /storms/, or none
        int status;
    } kinds[] = {{nullptr, 200}, {"500", 500}, {"malformed", 200}, {"empty", 200}};
    // A thousand rounds: with the line written after the answer, a few went missing in most
    // runs.
    int missed = 0;
    std::string firstMissed;
    auto count = [&](const std::string& line) {
        if (service.logCount(line) == 1) return;
        if (!missed++) firstMissed = line;
    };
    for (int round = 0; round < 1000; ++round) {
        const auto& kind = kinds[round % 4];
        if (kind.fault) ASSERT_EQ(service.setFault("/storms/", kind.fault, 1), 200);
        const std::string target = "/storms/tc.xml?round=" + std::to_string(round);
        const auto answer = client.Get(target.c_str());
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->status, kind.status) << target;
        count("GET " + target + " ");
        const std::string missing = "/nothing/here?round=" + std::to_string(round);
        const auto none = client.Get(missing.c_str());
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 404);
        count("GET " + missing + " 404 ");
    }
    const auto refused = client.Delete("/storms/tc.xml?refused");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 405);
    count("DELETE /storms/tc.xml?refused 405 ");
    EXPECT_EQ(missed, 0) << "the first: " << firstMissed;
}

// A stop that comes while run() is on its way into the HTTP server's loop (a signal at the
// start, from another thread) ends run(): the HTTP server itself ignores a stop before its loop
// runs, so the stop waits for the loop.
TEST(StandinWorkersTest, AStopWhileTheLoopStartsEndsRun) {
    StandinServer server(standin::DataSet(testsupport::StandinProcess::sampleDirectory(),
                                          QDateTime::currentDateTimeUtc()));
    server.setLog([](const std::string&) {});
    ASSERT_GT(server.bind(0), 0);
    std::thread stopping;
    server.setEnteringLoop([&] {
        stopping = std::thread([&server] { server.stop(); });
        // The stop comes before the loop runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    testsupport::HangGuard guard("a stop while the loop starts", std::chrono::seconds(20));
    server.run();
    stopping.join();
}

// A test program that ends abruptly (a hang guard's _Exit, a crash) takes its stand-in with it:
// the stand-in ends once its standard input, a pipe only the program held, ends.
TEST(StandinWorkersTest, AStandinEndsWithItsTestProgram) {
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // The test program: it starts a stand-in, says its port and process, and ends at once,
        // as a hang guard ends it.
        ::close(told[0]);
        testsupport::StandinProcess standin;
        const int said[2] = {standin.port(), int(standin.pid())};
        (void)!::write(told[1], said, sizeof said);
        std::_Exit(124);
    }
    ::close(told[1]);
    int said[2] = {0, 0};
    const ssize_t n = ::read(told[0], said, sizeof said);
    ::close(told[0]);
    int status = 0;
    ::waitpid(program, &status, 0);
    ASSERT_EQ(n, ssize_t(sizeof said));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124);
    const auto answers = [port = said[0]] {
        const int fd = connectTo(port);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };
    // Bounded: a stand-in that outlives its program would serve for ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ended = !answers();
    if (!ended) ::kill(pid_t(said[1]), SIGKILL);  // not left behind by this test either
    EXPECT_TRUE(ended) << "the stand-in still answers on port " << said[0];
}

}  // namespace
