#pragma once
// The stand-in service (tools/standin) as a child process for integration tests: started on a
// free port of 127.0.0.1 with a data folder (the committed sample set unless told otherwise),
// stopped with SIGTERM when the object goes. Its log (standard error) goes to a file the test
// can read.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class StandinProcess {
public:
    // Starts the server and waits (at most 10 s) for the port on its first line and the control
    // token on its second; throws std::runtime_error when it cannot.
    explicit StandinProcess(std::vector<std::string> arguments = {},
                            std::string dataFolder = sampleDirectory());
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // "http://127.0.0.1:<port>"
    std::string base() const;
    // base() followed by `target`.
    std::string url(const std::string& target) const;
    // Everything logged so far. The stand-in logs a request after it has sent the answer: a
    // client can have the answer before its line is here.
    std::string log() const;
    // Waits (at most `seconds`, a guard against a hang) until the log holds `text` at least
    // `times` times from `from` on; whether it does.
    bool waitForLog(const std::string& text, int times = 1, size_t from = 0,
                    double seconds = 60) const;
    // Waits (at most `seconds`, a guard against a hang) until the log has had no new line for
    // `quietSeconds`; whether it has. The stand-in logs a request after its answer: once the
    // lines a test waits for are in, this lets the lines of requests answered meanwhile (ones
    // too many) come too.
    bool waitForQuiet(double quietSeconds = 0.5, double seconds = 60) const;
    // The size of the log so far: it grows with every request answered.
    size_t logBytes() const;
    // How often the log holds `text` from `from` on.
    int logCount(const std::string& text, size_t from = 0) const;
    // Asks the weather feed once and waits (at most `seconds`, a guard against a hang) for the
    // answer and its log line; whether both came. The stand-in reads its sample's weather at
    // the first request of a weather feed and answers nothing meanwhile: seconds of CPU under
    // the sanitizers, and on a busy machine longer than a weather client waits for a byte. A
    // test whose client must find the feed answering calls this first, before it sets a fault.
    // It asks for a location id that no place has, so no count of a place's requests sees it.
    bool awaitWeather(double seconds = 300) const;

    // The token of the control requests.
    const std::string& token() const { return token_; }
    // A control request: a POST of the form with the token to `path` ("/_standin/fault"); the
    // answer's status, or 0 when none came.
    int control(const std::string& path,
                std::vector<std::pair<std::string, std::string>> form = {}) const;
    // Answers to targets beginning with `prefix` fail as `kind` (slow:S, cut, 500, 404, 410,
    // malformed, empty, huge, drip:S, endless, deep), for `times` requests when positive; the
    // answer's status.
    int setFault(const std::string& prefix, const std::string& kind, int times = -1) const;
    int clearFaults() const;

    // The executable: $NUBI_STANDIN_EXE.
    static std::string executable();
    // The committed sample set.
    static std::string sampleDirectory();

private:
    void stop();

    pid_t pid_ = -1;
    int input_ = -1;  // the write end of the stand-in's standard input
    int port_ = 0;
    std::string token_;
    std::string logPath_;
};

}  // namespace testsupport
