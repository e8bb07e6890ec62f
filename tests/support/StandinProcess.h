#pragma once
// The stand-in service (tools/standin) as a child process for integration tests: started on a
// free port of 127.0.0.1 with a data folder (the committed sample set unless told otherwise),
// stopped with SIGTERM when the object goes. Its log (standard error) goes to a file the test
// can read.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class StandinProcess {
public:
    // Starts the server and waits (at most 10 s) for the port on its first line; throws
    // std::runtime_error when it cannot.
    explicit StandinProcess(std::vector<std::string> arguments = {},
                            std::string dataFolder = sampleDirectory());
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base() const;
    // base() followed by `target`.
    std::string url(const std::string& target) const;
    // Everything logged so far.
    std::string log() const;

    // The executable: $NUBI_STANDIN_EXE.
    static std::string executable();
    // The committed sample set.
    static std::string sampleDirectory();

private:
    void stop();

    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

}  // namespace testsupport
