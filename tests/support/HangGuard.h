#pragma once
// Ends the test program with a message naming a step that does not end within its bound: a
// step that hangs (a loop that never ends on the main thread) fails the run at once and says
// what hung, instead of leaving a program that never ends. The bound is far above what the step
// takes on a loaded machine; it is no measure of time.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class HangGuard {
public:
    explicit HangGuard(std::string what, std::chrono::seconds bound = std::chrono::seconds(60))
        : what_(std::move(what)), watcher_([this, bound] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
                  std::fprintf(stderr, "HANG: \"%s\" did not end within %lld s\n", what_.c_str(),
                               static_cast<long long>(bound.count()));
                  std::fflush(stderr);
                  std::_Exit(124);
              }
          }) {}
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        watcher_.join();
    }

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;  // last: it starts once the rest is made
};

}  // namespace testsupport
