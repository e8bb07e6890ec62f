// A start and the app that may hold its data folder: the start hands over to a running app,
// waits for one that starts or quits (and then hands over or takes the folder), tells one that
// does not answer, and takes a free folder. This process plays the running app: it holds the
// folder's lock and listens where the app listens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "app/delegate/DataFolderLock.h"
#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/delegate/SecondStart.h"
#include "app/links/LinkHandOff.h"
#include "platform/Dispatch.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Outcome = app::StartClaim::Outcome;
using app::DataFolderProblem;

const app::HandOff kLink{QStringLiteral("nubiglobe://?scene=abc"), {}};

// The file name of the program `path` runs, as the system shows a process of it.
std::string programName(const QString& path) {
    return QFileInfo(path).canonicalFilePath().section('/', -1).toStdString();
}

// Writes the decimal digits of `number` to `fd` with plain calls; whether all went.
bool writeNumber(int fd, long long number) {
    char digits[24];
    int n = 0;
    for (; number > 0; number /= 10) digits[n++] = char('0' + number % 10);
    for (int i = n - 1; i >= 0; --i)
        if (::write(fd, &digits[i], 1) != 1) return false;
    return true;
}

// A process that holds a data folder's lock file as a running app does, naming its own process
// id and program in the app's format: a child of this process, ended and reaped (also when
// stopped) when the object goes, however the case ends, so that a failing case leaves nothing
// behind for the next.
class LockHolder {
public:
    enum class Kind {
        HungApp,       // this program, listening for hand-overs, never answering
        StoppedApp,    // this program, listening for hand-overs, stopped by a signal
        OtherProgram,  // another program (sleep, or `otherProgram`), which names itself in the file
    };

    LockHolder(Kind kind, const std::string& folder, const QString& otherProgram = {})
        : socketPath_((QDir::tempPath() + '/' +
                       app::LinkHandOff::serverName(QString::fromStdString(folder)))
                          .toStdString()) {
        const std::string lockPath = folder + "/nubiglobe.lock";
        const QString sleepPath = otherProgram.isEmpty()
                                      ? QStandardPaths::findExecutable(QStringLiteral("sleep"))
                                      : otherProgram;
        if (kind == Kind::OtherProgram && sleepPath.isEmpty()) {
            error_ = "no sleep program";
            return;
        }
        const std::string sleep = sleepPath.toStdString();
        program_ = kind == Kind::OtherProgram
                       ? programName(sleepPath)
                       : programName(QCoreApplication::applicationFilePath());
        const std::string rest =
            "\n" + program_ + "\n" + QSysInfo::machineHostName().toStdString() + "\n";
        const char* const sleepArguments[] = {"sleep", "600", nullptr};
        // Closed by the child once it is as asked (or by its exec).
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            error_ = "no pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child of a process with threads: plain calls only.
            ::close(ready[0]);
            const int other = kind == Kind::OtherProgram;
            const int fd =
                ::open(lockPath.c_str(), O_RDWR | O_CREAT | (other ? 0 : O_CLOEXEC), 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) std::_Exit(90);
            if (!writeNumber(fd, ::getpid()) ||
                ::write(fd, rest.data(), rest.size()) != ssize_t(rest.size()))
                std::_Exit(91);
            if (other) {
                // The lock stays with the file, open across the exec.
                ::execv(sleep.c_str(), const_cast<char* const*>(sleepArguments));
                std::_Exit(92);
            }
            // Where the app takes hand-overs: connections are made (the system's backlog), and
            // never answered.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (socketPath_.size() >= sizeof address.sun_path) std::_Exit(93);
            std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::unlink(socketPath_.c_str());
            if (server < 0 ||
                ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(server, 8) != 0)
                std::_Exit(94);
            ::close(ready[1]);
            if (kind == Kind::StoppedApp) ::raise(SIGSTOP);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        if (pid_ < 0) {
            ::close(ready[0]);
            error_ = "no fork";
            return;
        }
        pollfd done{ready[0], POLLIN, 0};
        char byte;
        const bool closed = ::poll(&done, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 0;
        ::close(ready[0]);
        int status = 0;
        if (!closed) {
            error_ = "the child did not get ready";
        } else if (kind == Kind::StoppedApp) {
            if (::waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
                error_ = "the child did not stop: status " + std::to_string(status);
                if (!WIFSTOPPED(status)) pid_ = -1;
            }
        } else if (::waitpid(pid_, &status, WNOHANG) != 0) {
            error_ = "the child ended: status " + std::to_string(status);
            pid_ = -1;
        }
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Empty when the holder holds the lock as asked.
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // The program it names in the lock file (and runs).
    const std::string& program() const { return program_; }

    // Continues a stopped holder; whether it runs again.
    bool resume() {
        int status = 0;
        return ::kill(pid_, SIGCONT) == 0 && ::waitpid(pid_, &status, WCONTINUED) == pid_ &&
               WIFCONTINUED(status);
    }
    // Ends it now (its lock goes), stopped or not.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        ::unlink(socketPath_.c_str());
    }

private:
    std::string socketPath_;
    std::string program_;
    std::string error_;
    pid_t pid_ = -1;
};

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
        return app::claimDataFolder(folder_, handOff, limits_, tellFunction(), pauseFunction(),
                                    clockFunction());
    }
    // The start's claim on a thread of its own while the main loop runs, where the running app
    // answers; `whenWaiting` runs on the main thread once the start says it waits. A claim that
    // takes longer than `boundSeconds` fails the case; `whenLate` then ends what it waits for.
    app::StartClaim claim(const std::optional<app::HandOff>& handOff,
                          std::function<void()> whenWaiting = {}, double boundSeconds = 60.0,
                          const std::function<void()>& whenLate = {}) {
        whenWaiting_ = std::move(whenWaiting);
        app::StartClaim result;
        std::atomic<bool> done{false};
        std::thread start([&] {
            result = app::claimDataFolder(folder_, handOff, limits_, tellFunction(),
                                          pauseFunction(), clockFunction());
            done = true;
        });
        const bool inTime = platform::runMainLoopUntil([&] { return done.load(); }, boundSeconds);
        EXPECT_TRUE(inTime) << "the start took longer than " << boundSeconds << " s";
        if (!inTime && whenLate) whenLate();
        start.join();
        return result;
    }

    // The lines the start told, from any thread; `whenWaiting_` runs on the main thread, and
    // not after the case (its call goes with `running_`).
    std::function<void(const std::string&)> tellFunction() {
        return [this](const std::string& line) {
            {
                std::lock_guard lock(toldMutex_);
                told_.push_back(line);
            }
            QMetaObject::invokeMethod(
                &running_,
                [this] {
                    if (whenWaiting_) whenWaiting_();
                },
                Qt::QueuedConnection);
        };
    }
    std::vector<std::string> told() {
        std::lock_guard lock(toldMutex_);
        return told_;
    }
    // A pause of the given time; on the test's clock (`testClock_`) only that clock goes on,
    // and `atPause_` looks at it after each pause.
    std::function<bool(int)> pauseFunction() {
        return [this](int ms) {
            ++pauses_;
            if (testClock_) {
                testClockMs_ += ms;
                if (atPause_) atPause_(testClockMs_);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            return !endWait_.load();
        };
    }
    std::function<long long()> clockFunction() {
        if (!testClock_) return {};
        return [this] { return testClockMs_.load(); };
    }

    QTemporaryDir dir_;
    std::string folder_;
    app::SecondStartLimits limits_;
    std::unique_ptr<app::DataFolderLock> lock_;
    app::LinkHandOff running_;
    std::vector<app::HandOff> received_;
    std::mutex toldMutex_;
    std::vector<std::string> told_;
    std::function<void()> whenWaiting_;
    std::atomic<int> pauses_{0};
    std::atomic<bool> endWait_{false};
    bool testClock_ = false;
    std::atomic<long long> testClockMs_{0};
    std::function<void(long long)> atPause_;
};

TEST_F(StartClaim, WithoutARunningAppTheStartTakesTheFolder) {
    const app::StartClaim claimed = claim(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::Locked);
    ASSERT_TRUE(claimed.lock);
    EXPECT_EQ(claimed.lock->fileName(), folder_ + "/nubiglobe.lock");
    EXPECT_TRUE(told().empty());
}

TEST_F(StartClaim, ARunningAppTakesTheHandOver) {
    holdFolder(true);
    const app::StartClaim claimed = claim(kLink);
    EXPECT_EQ(claimed.outcome, Outcome::HandedOver);
    EXPECT_FALSE(claimed.lock);
    EXPECT_EQ(received_, std::vector<app::HandOff>{kLink});
    EXPECT_TRUE(told().empty());
}

// An app that holds the folder and listens only once its window exists.
TEST_F(StartClaim, AStartingAppIsWaitedForAndTakesTheHandOver) {
    holdFolder(false);
    const app::StartClaim claimed = claim(kLink, [this] { listen(); });
    EXPECT_EQ(claimed.outcome, Outcome::HandedOver);
    EXPECT_EQ(received_, std::vector<app::HandOff>{kLink});
    const std::vector<std::string> lines = told();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("takes no hand-over now: waiting while it starts or quits"),
              std::string::npos)
        << lines[0];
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
    EXPECT_EQ(told().size(), 1u);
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
    EXPECT_EQ(told().size(), 1u);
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

// An app stopped by a signal (or a debugger) answers nothing until it is continued, though its
// socket takes connections: the start looks at the lock's holder before it hands over, and
// tells so at once, without waiting for the answer. The app is a child of this process (the
// same program) that holds the lock and listens as the app does, then is stopped.
TEST_F(StartClaim, AStoppedAppIsToldAtOnce) {
    LockHolder app(LockHolder::Kind::StoppedApp, folder_);
    ASSERT_EQ(app.error(), "");
    EXPECT_TRUE(app::processStopped(app.pid()));
    // A hand-over to it would wait this long: far past the bound below, which is far above
    // what the look takes on a loaded machine.
    limits_.answerMs = 60000;

    QElapsedTimer took;
    took.start();
    const app::StartClaim claimed = claimHere(kLink);
    EXPECT_LT(took.elapsed(), 20000) << "told at once, not after the answer's limit";
    EXPECT_EQ(claimed.outcome, Outcome::Refused);
    EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::AppNotAnswering);
    EXPECT_EQ(claimed.refusal.holder ? claimed.refusal.holder->pid : 0, app.pid());
    EXPECT_EQ(pauses_, 0);

    ASSERT_TRUE(app.resume());
    EXPECT_FALSE(app::processStopped(app.pid()));
}

// An app that runs but does not answer (hung: its socket takes the connection, its loop never
// reads it) is told within the app's own answer limit, a few seconds: the start does not keep
// its user waiting for long.
TEST_F(StartClaim, AHungAppIsToldWithinTheAnswerLimit) {
    LockHolder app(LockHolder::Kind::HungApp, folder_);
    ASSERT_EQ(app.error(), "");
    EXPECT_FALSE(app::processStopped(app.pid()));
    limits_ = app::secondStartLimits();
    constexpr double kFewSeconds = 5.0;
    const pid_t pid = app.pid();

    QElapsedTimer took;
    took.start();
    // Past the bound, the hung app is ended, which ends the start's wait for its answer. The
    // bound leaves a loaded machine room past the answer's limit, and is far below the wait
    // for a holder that takes no hand-over (35 s).
    const app::StartClaim claimed = claim(kLink, {}, kFewSeconds + 15.0, [&] { app.end(); });
    EXPECT_EQ(claimed.outcome, Outcome::Refused);
    EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::AppNotAnswering);
    EXPECT_EQ(claimed.refusal.holder ? claimed.refusal.holder->pid : 0, pid);
    // It was waited for (the hand-over reached it), not told at once as a stopped app is.
    EXPECT_GE(took.elapsed(), limits_.answerMs - 100);
    EXPECT_EQ(pauses_, 0);
    EXPECT_TRUE(told().empty());
}

// A quitting app takes no hand-over and ends at the latest when its quit's limit passes (its
// save, then its teardown): the start waits for it as long, on the app's own limits, then takes
// the folder; a holder that outlasts that is given up on soon after. The wait is measured on the
// test's clock, which only the start's pauses move on. This process plays the quitting app.
TEST_F(StartClaim, AStartDuringAQuitWaitsAsLongAsTheQuitMayLast) {
    const long long quitLimitMs = (long long)(app::NubiglobeAppDelegate::kQuitLimitSeconds * 1000);
    const struct Case {
        const char* name;
        bool ends;  // at the quit's limit, else never
    } cases[] = {{"a quit that ends at its limit", true}, {"a holder that never ends", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quitting, it listens no more.
        holdFolder(false);
        limits_ = app::secondStartLimits();
        testClock_ = true;
        testClockMs_ = 0;
        atPause_ = [&](long long nowMs) {
            if (c.ends && nowMs >= quitLimitMs) lock_.reset();
        };
        const app::StartClaim claimed = claimHere(kLink);
        if (c.ends) {
            EXPECT_EQ(claimed.outcome, Outcome::Locked) << claimed.refusal.problem;
            EXPECT_TRUE(claimed.lock);
        } else {
            EXPECT_EQ(claimed.outcome, Outcome::Refused);
            EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::AppNotAnswering);
            EXPECT_LE(testClockMs_, quitLimitMs + 10000) << "given up on soon after the limit";
        }
        EXPECT_GE(testClockMs_, quitLimitMs);
        EXPECT_EQ(told().size(), 1u);
        EXPECT_TRUE(received_.empty());
        lock_.reset();
        std::lock_guard lock(toldMutex_);
        told_.clear();
    }
}

// A live process of another program that holds the lock file and names itself in the app's
// format is not a running app: the start takes no hand-over to it and does not wait, it is
// refused within a few seconds, saying that another program holds the file. Also when that
// program is named as a copy of the app might be.
TEST_F(StartClaim, AnotherProgramsLockIsToldAsSuch) {
    const std::string self = QCoreApplication::applicationFilePath().section('/', -1).toStdString();
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    const QString namedAsACopy = dir_.filePath(QString::fromStdString(self + "-copy"));
    ASSERT_TRUE(QFile::copy(sleep, namedAsACopy));
    const struct Case {
        const char* name;
        QString program;
    } cases[] = {{"sleep", sleep}, {"sleep, named as a copy of the app", namedAsACopy}};
    const std::string lockPath = folder_ + "/nubiglobe.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's holder has ended: its file, no longer held, goes with it.
        QFile::remove(QString::fromStdString(lockPath));
        LockHolder other(LockHolder::Kind::OtherProgram, folder_, c.program);
        ASSERT_EQ(other.error(), "");
        ASSERT_NE(other.program(), self);
        QFile lockFile(QString::fromStdString(lockPath));
        ASSERT_TRUE(lockFile.open(QIODevice::ReadOnly));
        const auto named = app::readLockFileInfo(lockFile.readAll().toStdString());
        ASSERT_TRUE(named);
        EXPECT_EQ(named->pid, other.pid());
        EXPECT_EQ(named->application, other.program());

        pauses_ = 0;
        const app::StartClaim claimed = claim(kLink, {}, 3.0, [&] { other.end(); });
        EXPECT_EQ(claimed.outcome, Outcome::Refused);
        EXPECT_EQ(claimed.refusal.cause, DataFolderProblem::HeldByOther) << claimed.refusal.problem;
        EXPECT_EQ(claimed.refusal.problem, "cannot lock the data folder " + folder_ +
                                               " (another program holds its lock file " + lockPath +
                                               ").");
        EXPECT_NE(claimed.refusal.message.toStdString().find(
                      "Another program holds its lock file " + lockPath + "."),
                  std::string::npos)
            << claimed.refusal.message.toStdString();
        EXPECT_EQ(pauses_, 0);
        EXPECT_TRUE(told().empty());
    }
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
