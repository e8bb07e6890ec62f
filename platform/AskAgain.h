#pragma once
// When a request that hears nothing is asked again on a fresh connection.
//
// A connection opened while a server hung can stay silent after the server answers again, until
// the idle timeout. Silence alone does not tell that apart from a slow server, which a second
// asking only gives twice the work, nor from one that cannot be reached, where it only adds
// connections that fail. So a request is asked again only on evidence that its own connection
// hangs while the server answers:
//   - it has heard nothing at all: an answer that trickles in is coming, and is never asked
//     again;
//   - it has been asked fewer than kMostAskings times;
//   - its last asking, and the failure of any asking, are `pause` or more ago;
//   - the same server has since begun to answer a request that was asked after that asking: it
//     answers others, and they overtake this one;
//   - the server's last answer of the request's kind (a product, say) began within `pause` of
//     its asking: a server that is slow with this kind is slow, not hung. A kind the server has
//     not answered yet tells nothing, and nothing is asked again.
// The records are the process's own: every request made through Http notes when its answer
// began.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

using SteadyTime = std::chrono::steady_clock::time_point;

struct AskAgainRule {
    // The first asking and one more.
    static constexpr int kMostAskings = 2;

    // One request's askings so far.
    struct Asking {
        int askings = 1;
        SteadyTime lastAskedAt;
        std::optional<SteadyTime> lastFailureAt;
        bool heard = false;  // a byte came on any of its connections
    };
    // What the server's answers tell.
    struct Evidence {
        // The latest time at which a request was asked whose answer has begun.
        std::optional<SteadyTime> latestAskingAnswered;
        // How long the last answer of the request's kind took to begin, in seconds.
        std::optional<double> kindWaitSeconds;
    };

    static bool shouldAskAgain(const Asking& asking, const Evidence& evidence, SteadyTime now,
                               double pauseSeconds);
};

// The process's record of when the servers' answers began, by server (scheme, host and port)
// and by kind of request on each.
class ServerAnswers {
public:
    static ServerAnswers& shared();

    void noteAnswerBegan(const std::string& server, const std::string& kind, SteadyTime askedAt,
                         SteadyTime beganAt);
    AskAgainRule::Evidence evidence(const std::string& server, const std::string& kind) const;
    // Forgets everything (tests).
    void clear();

    // "scheme://host:port" of a URL as given (lower case is not enforced; the caller's URLs
    // come from one place each).
    static std::string serverOf(std::string_view url);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, SteadyTime> latestAnswered_;
    std::unordered_map<std::string, double> kindWait_;
};

}  // namespace platform
