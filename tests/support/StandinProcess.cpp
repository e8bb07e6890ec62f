#include "tests/support/StandinProcess.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// The first `count` lines the child writes, or fewer after `seconds` or at its end of output.
std::vector<std::string> readLines(int fd, size_t count, double seconds) {
    std::string text;
    // Splits the whole text again on each call and counts only lines ended by a newline, so a port
    // cut between two reads ("401", then "23\n") comes out as 40123 and never as 401.
    auto lines = [&text, count] {
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t end; out.size() < count && (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    };
    // One deadline covers all reads, so a child that trickles bytes cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (lines().size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) break;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return lines();
}

}  // namespace

// An unset variable becomes "", since a std::string cannot be built from null; the constructor
// turns that into its error.
std::string StandinProcess::executable() {
    const char* exe = std::getenv("NUBI_STANDIN_EXE");
    return exe ? exe : "";
}

std::string StandinProcess::sampleDirectory() {
    return std::string(NUBI_SOURCE_DIR) + "/tools/standin/sample";
}

StandinProcess::StandinProcess(std::vector<std::string> arguments, std::string dataFolder) {
    const std::string exe = executable();
    if (exe.empty()) throw std::runtime_error("NUBI_STANDIN_EXE is not set");
    // A writable array, because mkstemp replaces the X's in place with the name it made.
    char logTemplate[] = "/tmp/nubi_standin_log.XXXXXX";
    const int logFd = ::mkstemp(logTemplate);
    if (logFd < 0) throw std::runtime_error("cannot make the stand-in's log file");
    logPath_ = logTemplate;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");

    // Its standard input: a pipe whose other end only this program holds (close-on-exec), so
    // that the stand-in ends with the test program, also when a hang guard ends it at once.
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    std::vector<std::string> args = {exe, "--data", dataFolder, "--port", "0", "--end-with-input"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers borrow the buffers of args, which must not change until the spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates do not carry close-on-exec, so they survive in the child while the original
    // pipe ends close there. If the child kept the write end of its own input, it would never see
    // that input end.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    const int spawned = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(logFd);
    ::close(input[0]);
    input_ = input[1];
    if (spawned != 0) {
        ::close(out[0]);
        // After a failed spawn the pid's value is unspecified, and stop() would signal whatever is
        // positive. stop() is called by hand because no destructor runs for an object whose
        // constructor throws.
        pid_ = -1;
        stop();
        throw std::runtime_error("cannot start " + exe);
    }
    // The parent's copy of the write end is closed by now, so a child that dies early gives end of
    // output at once instead of costing the full 10 seconds.
    const std::vector<std::string> lines = readLines(out[0], 2, 10);
    ::close(out[0]);
    // atoi gives 0 for text that is no number, which the check below rejects along with a missing
    // line.
    port_ = lines.empty() ? 0 : std::atoi(lines[0].c_str());
    if (lines.size() > 1) token_ = lines[1];
    if (port_ <= 0 || token_.empty()) {
        // Read before stop(), which deletes the log.
        const std::string why = log();
        stop();
        throw std::runtime_error("the stand-in gave no port: " + why);
    }
}

StandinProcess::~StandinProcess() { stop(); }

// Each step resets its field, so a repeated call does nothing. Waiting for the child reaps it and
// has no time limit.
void StandinProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (!logPath_.empty()) {
        ::unlink(logPath_.c_str());
        logPath_.clear();
    }
}

std::string StandinProcess::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string StandinProcess::url(const std::string& target) const { return base() + target; }

int StandinProcess::control(const std::string& path,
                            std::vector<std::pair<std::string, std::string>> form) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    httplib::Params params(form.begin(), form.end());
    params.emplace("token", token_);
    const auto result = client.Post(path.c_str(), params);
    return result ? result->status : 0;
}

bool StandinProcess::awaitWeather(double seconds) const {
    const std::string target = "/ombrelo/ObsFeed.php?lid=0";
    // Taken before the request, so lines already logged for the same target do not count. The
    // space after the target in the search keeps "lid=0" from matching "lid=07".
    const size_t from = log().size();
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(time_t(seconds));
    client.set_read_timeout(time_t(seconds));
    if (!client.Get(target.c_str())) return false;
    // The line comes after the answer: a count taken later must not see it come in.
    return waitForLog("GET " + target + " ", 1, from, seconds);
}

int StandinProcess::setFault(const std::string& prefix, const std::string& kind, int times) const {
    std::vector<std::pair<std::string, std::string>> form = {{"prefix", prefix}, {"kind", kind}};
    // Without a positive count the field is left out: 2 posts times=2, the default -1 posts only
    // prefix, kind and token.
    if (times > 0) form.emplace_back("times", std::to_string(times));
    return control("/_standin/fault", std::move(form));
}

int StandinProcess::clearFaults() const { return control("/_standin/clear"); }

std::string StandinProcess::log() const {
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t StandinProcess::logBytes() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(logPath_, error);
    return error ? 0 : size_t(size);
}

// Matches do not overlap: "aa" in "aaaa" counts 2, at 0 and 2. An empty text counts 0, as the
// search would otherwise never advance. A `from` past the end also gives 0.
int StandinProcess::logCount(const std::string& text, size_t from) const {
    const std::string all = log();
    int count = 0;
    for (size_t at = all.find(text, from); !text.empty() && at != std::string::npos;
         at = all.find(text, at + text.size()))
        ++count;
    return count;
}

bool StandinProcess::waitForLog(const std::string& text, int times, size_t from,
                                double seconds) const {
    // The stand-in is another process: nothing of this one needs to run meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (logCount(text, from) < times) {
        // Counts once more at the deadline, to catch a line that came in after the loop's own
        // check.
        if (std::chrono::steady_clock::now() >= deadline) return logCount(text, from) >= times;
        ::usleep(5000);
    }
    return true;
}

bool StandinProcess::waitForQuiet(double quietSeconds, double seconds) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    const auto quiet = std::chrono::duration<double>(quietSeconds);
    std::error_code error;
    auto size = std::filesystem::file_size(logPath_, error);
    auto changed = Clock::now();
    // Each change of size restarts the quiet period: with 0.5 s asked and a line at 0.4 s, the
    // earliest success is at about 0.9 s. Even an idle log takes the whole quiet period, counted
    // from the call.
    while (Clock::now() - changed < quiet) {
        if (Clock::now() >= deadline) return false;
        ::usleep(5000);
        const auto now = std::filesystem::file_size(logPath_, error);
        if (now != size) {
            size = now;
            changed = Clock::now();
        }
    }
    return true;
}

}  // namespace testsupport
