// A start and the app that may hold its data folder: the start hands over to a running app,
// waits for one that starts or quits (and then hands over or takes the folder), tells one that
// does not answer, and takes a free folder. This process plays the running app: it holds the
// folder's lock and listens where the app listens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "app/delegate/DataFolderLock.h"
#include "app/delegate/SecondStart.h"
#include "app/links/LinkHandOff.h"
#include "platform/Dispatch.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Outcome = app::StartClaim::Outcome;
using app::DataFolderProblem;

const app::HandOff kLink{QStringLiteral("nubiglobe://?scene=abc"), {}};

class StartClaim : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        limits_.connectMs = 1000;
        limits_.holderWaitMs = 30000;  // a hang guard: the tests end the waits themselves
        limits_.pauseMs = 20;
        QObject::connect(&running_, &app::LinkHandOff::received,
                         [this](const app::HandOff& handOff) { received_.push_back(handOff); });
    }

    // The running app: holds the folder, and listens when `listening`.
    void holdFolder(bool listening) {
        app::DataFolderRefusal refusal;
        lock_ = app::lockDataFolder(folder_, &refusal);
        ASSERT_TRUE(lock_) << refusal.problem;
        if (listening) listen();
    }
    void listen() {
        ASSERT_TRUE(running_.listen(app::LinkHandOff::serverName(dir_.path())))
            << running_.errorString().toStdString();
    }

    // The start's claim here on the main thread (where the running app cannot answer).
    app::StartClaim claimHere(const std::optional<app::HandOff>& handOff) {
        return app::claimDataFolder(folder_, handOff, limits_, tellFunction(), pauseFunction());
    }
    // The start's claim on a thread of its own while the main loop runs, where the running app
    // answers; `whenWaiting` runs on the main thread once the start says it waits.
    app::StartClaim claim(const std::optional<app::HandOff>& handOff,
                          std::function<void()> whenWaiting = {}) {
        whenWaiting_ = std::move(whenWaiting);
        app::StartClaim result;
        bool done = false;
        std::thread start([&] {
            result =
                app::claimDataFolder(folder_, handOff, limits_, tellFunction(), pauseFunction());
            platform::dispatchMain([&] { done = true; });
        });
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return done; }, 60.0));
        start.join();
        return result;
    }

    std::function<void(const std::string&)> tellFunction() {
        return [this](const std::string& line) {
            platform::dispatchMain([this, line] {
                told_.push_back(line);
                if (whenWaiting_) whenWaiting_();
            });
        };
    }
    std::function<bool(int)> pauseFunction() {
        return [this](int ms) {
            ++pauses_;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return !endWait_.load();
        };
    }

    QTemporaryDir dir_;
    std::string folder_;
    app::SecondStartLimits limits_;
    std::unique_ptr<app::DataFolderLock> lock_;
    app::LinkHandOff running_;
    std::vector<app::HandOff> received_;
    std::vector<std::string> told_;
    std::function<void()> whenWaiting_;
    std::atomic<int> pauses_{0};
    std::atomic<bool> endWait_{false};
};

TEST_F(StartClaim, WithoutARunningAppTheStartTakesTheFolder) {
    const app::StartClaim claimed = claim(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::Locked);
    ASSERT_TRUE(claimed.lock);
    EXPECT_EQ(claimed.lock->fileName(), folder_ + "/nubiglobe.lock");
    EXPECT_TRUE(told_.empty());
}

TEST_F(StartClaim, ARunningAppTakesTheHandOver) {
    holdFolder(true);
    const app::StartClaim claimed = claim(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::HandedOver);
    EXPECT_FALSE(claimed.lock);
    EXPECT_EQ(received_, std::vector<app::HandOff>{kLink});
    EXPECT_TRUE(told_.empty());
}

// An app that holds the folder and listens only once its window exists.
TEST_F(StartClaim, AStartingAppIsWaitedForAndTakesTheHandOver) {
    holdFolder(false);
    const app::StartClaim claimed = claim(kLink, [this] { listen(); });
    EXPECT_EQ(claimed.outcome, Outcome::HandedOver);
    EXPECT_EQ(received_, std::vector<app::HandOff>{kLink});
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].find("takes no hand-over now: waiting while it starts or quits"),
              std::string::npos)
        << told_[0];
}

// An app that quits listens no more; once it ends (its lock goes), the start takes the folder
// itself, and the app that went took nothing.
TEST_F(StartClaim, AQuittingAppIsWaitedForAndThenTheStartTakesTheFolder) {
    holdFolder(true);
    running_.stopListening();
    const app::StartClaim claimed = claim(kLink, [this] { lock_.reset(); });
    EXPECT_EQ(claimed.outcome, Outcome::Locked);
    EXPECT_TRUE(claimed.lock);
    EXPECT_TRUE(received_.empty());
    EXPECT_EQ(told_.size(), 1u);
}

// An app whose event loop does not run (hung) is told within the answer's limit.
TEST_F(StartClaim, AnAppThatDoesNotAnswerIsTold) {
    holdFolder(true);
    limits_.answerMs = 200;
    const app::StartClaim claimed = claimHere(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::Refused);
    EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::AppNotAnswering);
    ASSERT_TRUE(claimed.refusal.holder);
    const qint64 pid = QCoreApplication::applicationPid();
    EXPECT_EQ(claimed.refusal.holder->pid, pid);
    EXPECT_EQ(claimed.refusal.problem, "nubiglobe is already running as process " +
                                           std::to_string(pid) + ", with the same data folder (" +
                                           folder_ +
                                           "), but it does not answer; wait until it answers "
                                           "again, or end that process.");
    EXPECT_EQ(claimed.refusal.message.toStdString(),
              "Nubiglobe is already running with the data folder " + folder_ + ", as process " +
                  std::to_string(pid) +
                  ", but it does not answer.\n\nWait until it answers again, or end that "
                  "process, then start Nubiglobe again.");
    EXPECT_EQ(pauses_, 0);
}

// An app that takes no hand-over for longer than a start and a quit take is given up on.
TEST_F(StartClaim, AnAppThatNeverListensIsGivenUpAfterTheWait) {
    holdFolder(false);
    limits_.holderWaitMs = 200;
    const app::StartClaim claimed = claim(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::Refused);
    EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::AppNotAnswering);
    EXPECT_EQ(told_.size(), 1u);
}

// A start that needs a window of its own (to grab or measure frames) is refused by a running
// app at once, and waits for nothing.
TEST_F(StartClaim, AStartWithoutAHandOverIsRefusedByARunningApp) {
    holdFolder(false);
    const app::StartClaim claimed = claimHere(std::nullopt);
    EXPECT_EQ(claimed.outcome, Outcome::Refused);
    EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::HeldByApp);
    EXPECT_NE(claimed.refusal.problem.find("already running as process " +
                                           std::to_string(QCoreApplication::applicationPid())),
              std::string::npos)
        << claimed.refusal.problem;
    EXPECT_EQ(pauses_, 0);
}

// A termination signal during the wait ends the start.
TEST_F(StartClaim, AWaitingStartEndsWhenAskedTo) {
    holdFolder(false);
    endWait_ = true;
    const app::StartClaim claimed = claim(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::Ended);
    EXPECT_EQ(pauses_, 1);
}

// An app stopped by a signal (or a debugger) answers nothing until it is continued: the start
// tells so at once, without waiting. The app is a child of this process (the same program)
// that holds the lock as the app does, then stops itself.
TEST_F(StartClaim, AStoppedAppIsToldAtOnce) {
    const std::string lockPath = folder_ + "/nubiglobe.lock";
    const std::string rest =
        "\n" + QCoreApplication::applicationFilePath().section('/', -1).toStdString() + "\n" +
        QSysInfo::machineHostName().toStdString() + "\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Plain calls only.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) std::_Exit(90);
        char digits[24];
        int n = 0;
        for (pid_t pid = ::getpid(); pid > 0; pid /= 10) digits[n++] = char('0' + pid % 10);
        for (int i = n - 1; i >= 0; --i)
            if (::write(fd, &digits[i], 1) != 1) std::_Exit(91);
        if (::write(fd, rest.data(), rest.size()) != ssize_t(rest.size())) std::_Exit(92);
        ::raise(SIGSTOP);
        for (;;) ::pause();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(app::processStopped(child));

    const app::StartClaim claimed = claimHere(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::Refused);
    EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::AppNotAnswering);
    ASSERT_TRUE(claimed.refusal.holder);
    EXPECT_EQ(claimed.refusal.holder->pid, child);
    EXPECT_EQ(pauses_, 0);

    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, WCONTINUED), child);
    EXPECT_FALSE(app::processStopped(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
}

// The state of a process's stat text follows its name, which may hold parentheses and blanks.
TEST(ProcessStat, TheStateFollowsTheNamesLastParenthesis) {
    const struct Case {
        const char* text;
        char state;
    } cases[] = {
        {"4242 (nubiglobe) S 1 4242 4242 0 -1 4194560 120", 'S'},
        {"4242 (nubiglobe) T 1", 'T'},
        {"4242 (gdb target) t 1", 't'},
        {"4242 (a) R (b)) T 1 2", 'T'},
        {"4242 (x) ", 0},
        {"4242 (x)T 1", 0},
        {"4242 (x) 7 1", 0},
        {"4242 (nubiglo", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::processStateOfStat(c.text), c.state);
    }
}

}  // namespace
