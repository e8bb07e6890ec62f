#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/delegate/Startup.h"
#include "app/strings/LocalizedStrings.h"
#include "tests/app/AppTestSupport.h"

namespace {

// One process holds the data folder; another is refused and told which process holds it; a
// lock left by a process that ended is taken over.
TEST(DataFolderLock, OneProcessAtATime) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.filePath("data").toStdString();
    std::string problem;
    auto first = app::lockDataFolder(folder, &problem);
    ASSERT_TRUE(first) << problem;
    EXPECT_TRUE(QFile::exists(dir.filePath("data/nubiglobe.lock")));

    bool held = false;
    auto second = app::lockDataFolder(folder, &problem, &held);
    EXPECT_FALSE(second);
    EXPECT_TRUE(held);
    EXPECT_NE(problem.find("already running as process " +
                           std::to_string(QCoreApplication::applicationPid())),
              std::string::npos)
        << problem;

    first.reset();
    problem.clear();
    EXPECT_TRUE(app::lockDataFolder(folder, &problem, &held)) << problem;
    EXPECT_FALSE(held);

    // A lock file whose process has ended (as after a crash).
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished(5000));
    const qint64 gone = ended.processId();
    QFile stale(dir.filePath("data/nubiglobe.lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.write(QByteArray::number(gone == 0 ? 2147483646 : gone) + "\nnubiglobe\n" +
                QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    problem.clear();
    EXPECT_TRUE(app::lockDataFolder(folder, &problem)) << problem;
}

// A folder no app holds and none can use: one that cannot be made (a file has its name), one
// whose lock is something other than a file. Said plainly, and in the user's language for the
// start's window; the start does not wait for an app to hand over to.
TEST(DataFolderLock, AFolderThatCannotBeUsedIsToldForTheWindow) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile(dir.filePath("file")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("locked/nubiglobe.lock")));
    const struct Case {
        const char* folder;
        const char* problem;
        const char* text;
    } cases[] = {
        {"file", "cannot make the data folder", "The data folder %@ cannot be made."},
        {"locked", "cannot lock the data folder", "The data folder %@ cannot be locked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir.filePath(c.folder);
        std::string problem;
        QString message;
        bool held = true;
        EXPECT_FALSE(app::lockDataFolder(folder.toStdString(), &problem, &held, &message));
        EXPECT_FALSE(held);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_TRUE(message.startsWith(app::localizedFormat(c.text, {folder})))
            << message.toStdString();
        EXPECT_TRUE(message.contains(app::localizedString(
            "nubiglobe keeps its settings, favourites and saved scenes there. Make sure the "
            "folder can be written, then start nubiglobe again.")))
            << message.toStdString();
    }
}

// The end of a process that holds the lock, however it comes: a quit that does not end by its
// deadline is ended there (with the end status: 1 when the quit lost data), and an exit that
// skips the lock's owner (Qt's, when the display goes) removes the lock too; a lock file of
// another process stays.
TEST(DataFolderLock, EveryEndOfTheProcessRemovesItsOwnLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        bool ownLock;
        bool hangs;  // else exit(1)
        int endStatus = 0;
    };
    const Case cases[] = {{"a hung quit", true, true},
                          {"a hung quit that lost data", true, true, 1},
                          {"an exit past the lock's owner", true, false},
                          {"another process's lock", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lock = dir.filePath("nubiglobe.lock").toStdString();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child: its lock file, then the end under test. Plain calls only.
            FILE* file = std::fopen(lock.c_str(), "w");
            if (!file) std::_Exit(90);
            std::fprintf(file, "%lld\nnubiglobe\nhost\n",
                         c.ownLock ? (long long)::getpid() : (long long)::getppid());
            std::fclose(file);
            app::removeLockFileAtExit(lock);
            if (!c.hangs) std::exit(1);
            app::setEndStatus(c.endStatus);
            app::endProcessWithin(0.2);
            for (;;) ::pause();
        }
        int status = 0;
        pid_t ended = 0;
        // A hang guard far above the deadline.
        for (int i = 0; i < 3000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
            ::usleep(10000);
        if (ended == 0) ::kill(child, SIGKILL);
        ASSERT_EQ(ended, child) << "the child did not end";
        ASSERT_TRUE(WIFEXITED(status));
        if (c.hangs) {
            EXPECT_EQ(WEXITSTATUS(status), c.endStatus);
        }
        EXPECT_EQ(QFile::exists(dir.filePath("nubiglobe.lock")), !c.ownLock);
        QFile::remove(dir.filePath("nubiglobe.lock"));
    }
}

}  // namespace
