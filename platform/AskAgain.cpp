/*
 * Decides whether a silent request is asked again, from its own askings and from the recorded
 * answers of its kind on its server. noteAnswerBegan fills the records; askAgain passes them to
 * the stateless shouldAskAgain and writes each granted asking back, so one request's result
 * affects the next. One mutex guards the whole map, and evidenceLocked expects it to be held
 * already.
 */
#include "platform/AskAgain.h"

#include <algorithm>

namespace platform {
namespace {

// The newline separates the parts: server "a" with kind "bc" and server "ab" with kind "c" get
// different keys.
std::string kindKey(const std::string& server, const std::string& kind) {
    return server + '\n' + kind;
}

SteadyTime::duration seconds(double s) {
    return std::chrono::duration_cast<SteadyTime::duration>(
        std::chrono::duration<double>(std::max(s, 0.0)));
}

}  // namespace

bool AskAgainRule::shouldAskAgain(const Asking& asking, const Evidence& evidence, SteadyTime now,
                                  double pauseSeconds) {
    if (asking.heard || asking.askings >= kMostAskings) return false;
    const auto pause = seconds(pauseSeconds);
    if (now - asking.lastAskedAt < pause) return false;
    if (asking.lastFailureAt && now - *asking.lastFailureAt < pause) return false;
    if (!evidence.kindWaitSeconds || *evidence.kindWaitSeconds >= pauseSeconds) return false;
    // Strictly later, and checked before the spacing below, which it bypasses.
    if (evidence.latestPromptAsking && *evidence.latestPromptAsking > asking.lastAskedAt)
        return true;
    // With a pause of 10 seconds the spacing is 10 at a count of 0, 20 at 1, and 40 from 2 on.
    const int doublings = std::min(evidence.askedAgainSincePrompt, 2);
    return !evidence.lastAskedAgainAt ||
           now - *evidence.lastAskedAgainAt >= seconds(pauseSeconds * (1 << doublings));
}

ServerAnswers& ServerAnswers::shared() {
    static ServerAnswers* answers = new ServerAnswers();  // used by requests until exit
    return *answers;
}

void ServerAnswers::noteAnswerBegan(const std::string& server, const std::string& kind,
                                    SteadyTime askedAt, SteadyTime beganAt, double pauseSeconds) {
    const double wait = std::chrono::duration<double>(beganAt - askedAt).count();
    std::lock_guard lock(mutex_);
    Kind& k = kinds_[kindKey(server, kind)];
    k.wait = wait;
    // A late answer updates only the wait, which makes the rule refuse the kind until a prompt
    // answer comes.
    if (wait < pauseSeconds) {
        // Answers may begin out of order: askings at 5 s and 8 s, answered 8 first, must leave 8
        // here.
        k.latestPromptAsking = std::max(k.latestPromptAsking.value_or(askedAt), askedAt);
        k.askedAgainSincePrompt = 0;
    }
}

bool ServerAnswers::askAgain(const std::string& server, const std::string& kind,
                             const AskAgainRule::Asking& asking, SteadyTime now,
                             double pauseSeconds) {
    std::lock_guard lock(mutex_);
    if (!AskAgainRule::shouldAskAgain(asking, evidenceLocked(server, kind), now, pauseSeconds))
        return false;
    // This finds an existing entry, since the rule refuses a kind without a recorded wait.
    Kind& k = kinds_[kindKey(server, kind)];
    k.lastAskedAgainAt = now;
    ++k.askedAgainSincePrompt;
    return true;
}

AskAgainRule::Evidence ServerAnswers::evidence(const std::string& server,
                                               const std::string& kind) const {
    std::lock_guard lock(mutex_);
    return evidenceLocked(server, kind);
}

AskAgainRule::Evidence ServerAnswers::evidenceLocked(const std::string& server,
                                                     const std::string& kind) const {
    AskAgainRule::Evidence evidence;
    // Using find adds no entry for an unknown kind; its evidence stays empty.
    if (const auto it = kinds_.find(kindKey(server, kind)); it != kinds_.end()) {
        evidence.kindWaitSeconds = it->second.wait;
        evidence.latestPromptAsking = it->second.latestPromptAsking;
        evidence.lastAskedAgainAt = it->second.lastAskedAgainAt;
        evidence.askedAgainSincePrompt = it->second.askedAgainSincePrompt;
    }
    return evidence;
}

void ServerAnswers::clear() {
    std::lock_guard lock(mutex_);
    kinds_.clear();
}

std::string ServerAnswers::serverOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const auto end = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, end));
}

}  // namespace platform
