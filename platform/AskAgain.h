#pragma once
// When a request that hears nothing is asked again on a fresh connection.
//
// A connection opened while a server hung can stay silent after the server answers again, until
// the idle timeout. Silence alone does not tell that apart from a slow server, which a second
// asking only gives more work, nor from one that cannot be reached, where it only adds
// connections that fail. So a request is asked again only while its server answers its kind of
// request (a product, say) promptly, or may:
//   - it has heard nothing at all: an answer that trickles in is coming, and is never asked
//     again;
//   - it has been asked fewer than kMostAskings times, the last time `pause` or more ago, and
//     no asking of it failed within the pause;
//   - the server's last answer of the kind began within `pause` of its asking. A kind answered
//     late is slow, not hung, and a kind not answered yet tells nothing: neither is asked again;
//   - and either the server has since promptly answered an asking of the kind made after this
//     request's last asking (the kind answers again, and this connection hangs), or no request
//     of the kind was asked again within the probe's spacing: `pause`, doubled for each asking
//     again of the kind since its last prompt answer, up to four times `pause`. So while a
//     server hangs, its kind is tried now and then, not every request; and when it answers
//     again, every request of the kind still silent is asked again at once.
// The records are the process's own: every request made through Http notes when its answer
// began, and every asking again.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

using SteadyTime = std::chrono::steady_clock::time_point;

struct AskAgainRule {
    // The first asking and two more.
    static constexpr int kMostAskings = 3;

    // One request's askings so far.
    struct Asking {
        int askings = 1;
        SteadyTime lastAskedAt;
        std::optional<SteadyTime> lastFailureAt;
        bool heard = false;  // a byte came on any of its open connections
    };
    // What the server's answers tell of the request's kind.
    struct Evidence {
        // How long the last answer of the kind took to begin, in seconds.
        std::optional<double> kindWaitSeconds;
        // The latest asking of the kind whose answer began within the pause.
        std::optional<SteadyTime> latestPromptAsking;
        // The last asking again of the kind, and how many there were since its last prompt
        // answer.
        std::optional<SteadyTime> lastAskedAgainAt;
        int askedAgainSincePrompt = 0;
    };

    static bool shouldAskAgain(const Asking& asking, const Evidence& evidence, SteadyTime now,
                               double pauseSeconds);
};

// The process's record of how the servers answer, by server (scheme, host and port) and by
// kind of request on each.
class ServerAnswers {
public:
    static ServerAnswers& shared();

    void noteAnswerBegan(const std::string& server, const std::string& kind, SteadyTime askedAt,
                         SteadyTime beganAt, double pauseSeconds);
    // Decides by AskAgainRule and, when the request is to be asked again, notes it, at once,
    // so that requests deciding together make one probe.
    bool askAgain(const std::string& server, const std::string& kind,
                  const AskAgainRule::Asking& asking, SteadyTime now, double pauseSeconds);
    AskAgainRule::Evidence evidence(const std::string& server, const std::string& kind) const;
    // Forgets everything (tests).
    void clear();

    // "scheme://host:port" of a URL as given.
    static std::string serverOf(std::string_view url);

private:
    struct Kind {
        std::optional<double> wait;
        std::optional<SteadyTime> latestPromptAsking, lastAskedAgainAt;
        int askedAgainSincePrompt = 0;
    };
    AskAgainRule::Evidence evidenceLocked(const std::string& server, const std::string& kind) const;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Kind> kinds_;
};

}  // namespace platform
