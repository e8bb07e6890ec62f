// A second start of the app hands its scene link or push payload to the running app and ends;
// here the test plays the running app, listening where the app listens for its data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/links/IncomingLinks.h"
#include "app/links/LinkHandOff.h"
#include "platform/Dispatch.h"
#include "tests/window/WindowApplication.h"

namespace {

QString appExecutable() { return QString::fromLocal8Bit(qgetenv("NUBIGLOBE_EXE")); }

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_FALSE(appExecutable().isEmpty()) << "NUBIGLOBE_EXE names the app to test";
        ASSERT_TRUE(dir_.isValid());
        QObject::connect(&running_, &app::LinkHandOff::received,
                         [this](const app::HandOff& handOff) { received_.push_back(handOff); });
    }

    // The running app holds its data folder's lock, as the app does before it listens. The lock
    // is the app's only while its holder runs the app's program: the holder is a process of a
    // program file named as the app (a copy of sleep) that took the lock and wrote its lock
    // file as the app does.
    void holdFolder(const QString& folder = {}) {
        const QString lockPath = QDir(folder.isEmpty() ? dir_.path() : folder)
                                     .filePath(QStringLiteral("nubiglobe.lock"));
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        ASSERT_FALSE(sleep.isEmpty());
        const QString program = dir_.filePath(QFileInfo(appExecutable()).fileName());
        if (!QFile::exists(program)) ASSERT_TRUE(QFile::copy(sleep, program));
        QFile(program).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        holder_ = std::make_unique<QProcess>();
        holder_->start(QStringLiteral("/bin/bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 9>>\"$1\" && flock -x -n 9 && "
                                       "printf '%s\\n%s\\n%s\\n' \"$$\" \"${2##*/}\" \"$3\" "
                                       ">\"$1\" && exec \"$2\" 600"),
                        QStringLiteral("bash"), lockPath, program, QSysInfo::machineHostName()});
        ASSERT_TRUE(holder_->waitForStarted(5000));
        const QString pid = QString::number(holder_->processId());
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                QFile file(lockPath);
                return file.open(QIODevice::ReadOnly) && file.readLine().trimmed() == pid &&
                       QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() ==
                           QFileInfo(program).canonicalFilePath();
            },
            10.0))
            << "the holder did not take the lock";
    }
    // The running app listens where the app listens for its data folder.
    void listen() {
        ASSERT_TRUE(running_.listen(app::LinkHandOff::serverName(dir_.path())))
            << running_.errorString().toStdString();
    }

    // Starts the app with `arguments` and a data folder of the test's (`folder`, by default the
    // test's folder); answers its exit code.
    int start(const QStringList& arguments, const QString& folder = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NUBI_DOCUMENTS_DIR",
                           QDir(folder.isEmpty() ? dir_.path() : folder).filePath("Documents"));
        environment.insert("NUBI_CACHES_DIR", dir_.filePath("Caches"));
        // Nothing to connect to: a start that did not hand over would not find weather.
        environment.insert("NUBI_MAP_SERVICE_URL", "http://127.0.0.1:9");
        process.setProcessEnvironment(environment);
        process.start(appExecutable(), arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        // The running app answers from this event loop.
        const bool ended = platform::runMainLoopUntil(
            [&] { return process.state() == QProcess::NotRunning; }, 60.0);
        if (!ended) {
            process.kill();
            process.waitForFinished(2000);
            ADD_FAILURE() << "the second start did not end";
        }
        errors_ = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> holder_;  // killed when the test ends
    app::LinkHandOff running_;
    std::vector<app::HandOff> received_;
    QString errors_;
};

TEST_F(SecondStart, HandsItsLinkAndItsPayloadToTheRunningAppAndEnds) {
    holdFolder();
    listen();
    const QString link = QStringLiteral("nubiglobe://?scene=YWJj%2B");
    EXPECT_EQ(start({link}), 0) << errors_.toStdString();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].link, link);

    EXPECT_EQ(start({"--push", R"({"storm": {"location": {"lat": 10, "lon": 20}}})"}), 0)
        << errors_.toStdString();
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[1].payload.value("storm").toMap().value("location").toMap().value("lat"),
              10);

    // A payload that is no JSON object is refused before anything starts.
    EXPECT_EQ(start({"--push", "[1, 2]"}), 2);
    EXPECT_TRUE(errors_.contains("--push needs a JSON object")) << errors_.toStdString();
    EXPECT_EQ(received_.size(), 2u);
}

// An app that holds the data folder and does not listen yet (it is starting) is waited for,
// and gets the start's link. The test plays that app: it holds the folder's lock as the app
// does, and listens a moment after the second start began.
TEST_F(SecondStart, WaitsForAStartingAppThatHoldsTheDataFolder) {
    holdFolder();
    QTimer::singleShot(1500, [this] { listen(); });
    const QString link = QStringLiteral("nubiglobe://?scene=YWJj%2B");
    EXPECT_EQ(start({link}), 0) << errors_.toStdString();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].link, link);
}

// A data folder reached through a symbolic link (another HOME that leads to the same folder)
// is the running app's folder: the start hands its link over there, as the lock sees the same
// folder.
TEST_F(SecondStart, HandsOverThroughASymbolicLinkToTheDataFolder) {
    const QString real = dir_.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, dir_.filePath("link")));
    holdFolder(real);
    ASSERT_TRUE(running_.listen(app::LinkHandOff::serverName(real)))
        << running_.errorString().toStdString();
    const QString link = QStringLiteral("nubiglobe://?scene=YWJj%2B");
    EXPECT_EQ(start({link}, dir_.filePath("link")), 0) << errors_.toStdString();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].link, link);
}

}  // namespace
