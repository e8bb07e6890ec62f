#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/delegate/Startup.h"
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

    auto second = app::lockDataFolder(folder, &problem);
    EXPECT_FALSE(second);
    EXPECT_NE(problem.find("already running as process " +
                           std::to_string(QCoreApplication::applicationPid())),
              std::string::npos)
        << problem;

    first.reset();
    problem.clear();
    EXPECT_TRUE(app::lockDataFolder(folder, &problem)) << problem;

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

}  // namespace
