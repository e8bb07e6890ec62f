#include "tests/support/StandinProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// The first line the child writes, or "" after `seconds` or at its end of output.
std::string readLine(int fd, double seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return {};
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        line.append(buffer, size_t(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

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
    char logTemplate[] = "/tmp/nubi_standin_log.XXXXXX";
    const int logFd = ::mkstemp(logTemplate);
    if (logFd < 0) throw std::runtime_error("cannot make the stand-in's log file");
    logPath_ = logTemplate;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");

    std::vector<std::string> args = {exe, "--data", dataFolder, "--port", "0"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    const int spawned = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(logFd);
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + exe);
    }
    const std::string line = readLine(out[0], 10);
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        const std::string why = log();
        stop();
        throw std::runtime_error("the stand-in gave no port: " + why);
    }
}

StandinProcess::~StandinProcess() { stop(); }

void StandinProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!logPath_.empty()) {
        ::unlink(logPath_.c_str());
        logPath_.clear();
    }
}

std::string StandinProcess::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string StandinProcess::url(const std::string& target) const { return base() + target; }

std::string StandinProcess::log() const {
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
