#pragma once
// A start and the app that may hold its data folder already: the start hands its link or push
// payload (or, with neither, only itself) to that app, or takes the folder and runs the app
// itself, or is refused, saying why. An app that holds the folder and takes no hand-over is
// starting (it listens once its window exists) or quitting (it listens no more, and ends
// within its quit's bound): the start waits for either, bounded. An app that does not answer
// (stopped, hung) is told as such within the answer's limit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/delegate/DataFolderLock.h"
#include "app/links/IncomingLinks.h"
#include "app/links/LinkHandOff.h"

namespace app {

struct SecondStartLimits {
    int connectMs = 3000;
    int answerMs = LinkHandOff::kAnswerLimitMs;
    // How long an app that holds the folder and takes no hand-over is waited for: past a
    // start's and a quit's time (the app's own, from its quit's limit: secondStartLimits).
    int holderWaitMs = 35000;
    // Between two looks at it.
    int pauseMs = 200;
};

// The app's limits: an app that quits is waited for until the longest quit has ended it, and a
// little more.
SecondStartLimits secondStartLimits();

struct StartClaim {
    enum class Outcome {
        HandedOver,  // the running app took the hand-over: this start ends
        Locked,      // this start holds the folder (`lock`) and runs the app
        Refused,     // neither (`refusal` says why)
        Ended,       // asked to end while it waited
    };
    Outcome outcome = Outcome::Refused;
    std::unique_ptr<DataFolderLock> lock;
    DataFolderRefusal refusal;
};

// Claims the data folder `folder` for a start. With `handOff`, a running app that holds it
// gets the hand-over; without (a start that needs a window of its own), a running app that
// holds it refuses the start at once. `tell` gets a line for standard error when the start
// begins to wait; `pause` waits the given milliseconds between two looks and answers false
// when the start is to end (a termination signal came). The wait is measured by `clockMs`
// (milliseconds from any fixed time), by default the steady clock.
StartClaim claimDataFolder(const std::string& folder, const std::optional<HandOff>& handOff,
                           const SecondStartLimits& limits,
                           const std::function<void(const std::string&)>& tell,
                           const std::function<bool(int)>& pause,
                           const std::function<long long()>& clockMs = {});

// Whether the process `pid` is stopped (by a signal or a debugger): it answers nothing until
// it is continued.
bool processStopped(long long pid);
// The state letter ('R', 'S', 'T' ...) of a process's "/proc/<pid>/stat" text; 0 when the text
// holds none. The process's name in it, in parentheses, may hold any character.
char processStateOfStat(std::string_view stat);

}  // namespace app
