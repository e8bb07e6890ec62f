#include "platform/AskAgain.h"

#include <algorithm>

namespace platform {
namespace {

std::string kindKey(const std::string& server, const std::string& kind) {
    return server + '\n' + kind;
}

}  // namespace

bool AskAgainRule::shouldAskAgain(const Asking& asking, const Evidence& evidence, SteadyTime now,
                                  double pauseSeconds) {
    if (asking.heard || asking.askings >= kMostAskings) return false;
    const auto pause = std::chrono::duration_cast<SteadyTime::duration>(
        std::chrono::duration<double>(std::max(pauseSeconds, 0.0)));
    if (now - asking.lastAskedAt < pause) return false;
    if (asking.lastFailureAt && now - *asking.lastFailureAt < pause) return false;
    if (!evidence.latestAskingAnswered || *evidence.latestAskingAnswered <= asking.lastAskedAt)
        return false;
    return evidence.kindWaitSeconds && *evidence.kindWaitSeconds < pauseSeconds;
}

ServerAnswers& ServerAnswers::shared() {
    static ServerAnswers* answers = new ServerAnswers();  // used by requests until exit
    return *answers;
}

void ServerAnswers::noteAnswerBegan(const std::string& server, const std::string& kind,
                                    SteadyTime askedAt, SteadyTime beganAt) {
    std::lock_guard lock(mutex_);
    auto [latest, first] = latestAnswered_.try_emplace(server, askedAt);
    if (!first) latest->second = std::max(latest->second, askedAt);
    kindWait_[kindKey(server, kind)] = std::chrono::duration<double>(beganAt - askedAt).count();
}

AskAgainRule::Evidence ServerAnswers::evidence(const std::string& server,
                                               const std::string& kind) const {
    AskAgainRule::Evidence evidence;
    std::lock_guard lock(mutex_);
    if (const auto it = latestAnswered_.find(server); it != latestAnswered_.end())
        evidence.latestAskingAnswered = it->second;
    if (const auto it = kindWait_.find(kindKey(server, kind)); it != kindWait_.end())
        evidence.kindWaitSeconds = it->second;
    return evidence;
}

void ServerAnswers::clear() {
    std::lock_guard lock(mutex_);
    latestAnswered_.clear();
    kindWait_.clear();
}

std::string ServerAnswers::serverOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const auto end = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, end));
}

}  // namespace platform
