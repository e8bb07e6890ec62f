/*
 * Settles in one loop what becomes of a start whose data folder may be in use. Each turn tries the
 * lock first, then checks whether the holder is stopped, then offers the hand-over, and pauses
 * before the next turn. A holder that quits during the pause thus leaves the folder to the next
 * turn's lock. The stopped check reads the process's state from /proc.
 */
#include "app/delegate/SecondStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSysInfo>
#include <cctype>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/links/LinkHandOff.h"
#include "platform/FileDescriptor.h"

namespace app {
namespace {

// How much longer than the longest quit a start waits for the app that quits.
constexpr int kHolderWaitMarginMs = 5000;

}  // namespace

char processStateOfStat(std::string_view stat) {
    // "pid (name) state ...": the state follows the name's last ')'.
    const size_t close = stat.rfind(')');
    // In "7 (a) b) T 1" the last ')' is at index 7, so the state is read at index 9. A text that
    // ends before that index gives 0.
    if (close == std::string_view::npos || close + 2 >= stat.size() || stat[close + 1] != ' ')
        return 0;
    const char state = stat[close + 2];
    // The cast matters: isalpha is undefined for a negative char.
    return std::isalpha(static_cast<unsigned char>(state)) ? state : 0;
}

bool processStopped(long long pid) {
    platform::FileDescriptor file(
        ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    // A process that has ended or cannot be read counts as not stopped, so the caller goes on to
    // the hand-over.
    if (file.get() < 0) return false;
    // The name is at most 15 bytes: the state lies near the start.
    char text[512];
    const ssize_t length = ::read(file.get(), text, sizeof text);
    if (length <= 0) return false;
    const char state = processStateOfStat(std::string_view(text, size_t(length)));
    // 't': stopped by a debugger.
    return state == 'T' || state == 't';
}

SecondStartLimits secondStartLimits() {
    SecondStartLimits limits;
    // Only the wait is replaced. A quit limit of 20 s, for example, would give 20000 + 5000 =
    // 25000 ms.
    limits.holderWaitMs = int(NubiglobeAppDelegate::kQuitLimitSeconds * 1000) + kHolderWaitMarginMs;
    return limits;
}

StartClaim claimDataFolder(const std::string& folder, const std::optional<HandOff>& handOff,
                           const SecondStartLimits& limits,
                           const std::function<void(const std::string&)>& tell,
                           const std::function<bool(int)>& pause,
                           const std::function<long long()>& clockMs) {
    StartClaim claim;
    const QString name = LinkHandOff::serverName(QString::fromStdString(folder));
    const std::string host = QSysInfo::machineHostName().toStdString();
    QElapsedTimer steady;
    steady.start();
    const auto now = [&]() -> long long { return clockMs ? clockMs() : steady.elapsed(); };
    const long long waitStart = now();
    bool waitTold = false;
    for (;;) {
        claim.lock = lockDataFolder(folder, &claim.refusal);
        if (claim.lock) {
            claim.outcome = StartClaim::Outcome::Locked;
            return claim;
        }
        // The returns below that change only the refusal rely on this outcome.
        claim.outcome = StartClaim::Outcome::Refused;
        // A start that needs a window of its own is refused by a running app.
        if (claim.refusal.cause != DataFolderProblem::HeldByApp || !handOff) return claim;
        const LockFileInfo holder = *claim.refusal.holder;
        // A process id means something only on its own machine; a lock without a host name counts
        // as local.
        const bool here = holder.host.empty() || holder.host == host;
        // Asked before sending, since a stopped holder would use up the whole answer limit.
        if (here && processStopped(holder.pid)) {
            claim.refusal = notAnsweringRefusal(folder, holder);
            return claim;
        }
        switch (LinkHandOff::send(name, *handOff, limits.connectMs, limits.answerMs)) {
            case LinkHandOff::Sent::Taken:
                claim.outcome = StartClaim::Outcome::HandedOver;
                return claim;
            case LinkHandOff::Sent::NoAnswer:
                claim.refusal = notAnsweringRefusal(folder, holder);
                return claim;
            case LinkHandOff::Sent::NobodyListens:
            case LinkHandOff::Sent::NotTaken:
                // Leaves the switch, not the loop: the wait goes on.
                break;
        }
        // Checked after the attempt, so even a limit of 0 allows one try. Time spent in sending
        // counts too.
        if (now() - waitStart >= limits.holderWaitMs) {
            claim.refusal = notAnsweringRefusal(folder, holder);
            return claim;
        }
        if (!waitTold) {
            waitTold = true;
            tell("nubiglobe is running as process " + std::to_string(holder.pid) +
                 " with the same data folder (" + folder +
                 ") and takes no hand-over now: waiting while it starts or quits.");
        }
        if (!pause(limits.pauseMs)) {
            claim.outcome = StartClaim::Outcome::Ended;
            return claim;
        }
    }
}

}  // namespace app
