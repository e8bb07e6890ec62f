// A quit whose save fails (the user defaults and the settings file cannot be written) tells the
// user what it loses through the alert presenter, and waits for the answer within the time it
// is given; the process is to end with status 1. A quit that saves tells nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/delegate/Startup.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/UnsavedFile.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"

namespace {

class SettingsAt : public app::AppState {
public:
    explicit SettingsAt(std::string path) : path_(std::move(path)) {}
    QString version() const override { return "12"; }
    QVariantList favorites() const override { return {}; }
    std::shared_ptr<model::LocationResult> cityObject() const override { return nullptr; }
    void cleanFavorites(std::function<void()> completion) override { completion(); }
    std::string writablePath() const override { return path_; }
    void cleanupDatabase() override {}
    void cleanupFileSystem() override {}

private:
    std::string path_;
};

class QuitAlerts : public platform::AlertPresenter {
public:
    struct Shown {
        QString title, message;
        double timeoutSeconds = -1;  // -1: not waited for
    };
    void showAlert(const QString& title, const QString& message, const QString&) override {
        shown.push_back({title, message});
    }
    bool showAlertAndWait(const QString& title, const QString& message, const QString&,
                          double timeoutSeconds) override {
        shown.push_back({title, message, timeoutSeconds});
        return true;
    }
    std::vector<Shown> shown;
};

class QuitSaveFailure : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        platform::forgetUnsavedFiles();
        platform::AlertPresenter::discardWaitingAlerts();
        platform::AlertPresenter::setShared(&alerts_);
        app::setEndStatus(0);
    }
    void TearDown() override {
        platform::AlertPresenter::setShared(nullptr);
        platform::forgetUnsavedFiles();
        app::setEndStatus(0);
    }
    QTemporaryDir dir_;
    QuitAlerts alerts_;
};

TEST_P(QuitSaveFailure, TheQuitTellsWhatItLosesAndWaitsWithinItsTime) {
    const bool fails = GetParam();
    // A file where the folder should be: the writes fail, also for root.
    const QString folder = dir_.filePath("data");
    if (fails) {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const std::string preferences = QDir(folder).filePath("nubiglobe.plist").toStdString();
    const std::string settings = QDir(folder).filePath("settings.plist").toStdString();
    platform::UserDefaults defaults(preferences);
    app::NubiglobeAppDelegate::Environment env;
    env.defaults = &defaults;
    env.prepareLocationForBackground = [] {};
    env.presentRatePrompt = [](auto) {};
    app::NubiglobeAppDelegate delegate(std::move(env));
    delegate.applicationDidFinishLaunchingWithOptions(
        [&] { return std::make_shared<SettingsAt>(settings); });
    defaults.setBool(true, "changedThisSession");

    EXPECT_TRUE(delegate.saveBeforeQuitting(10.0));
    platform::runMainLoopFor(0.1);  // where a running app's report would come
    EXPECT_EQ(delegate.tellUnsavedDataBeforeQuitting(20.0), !fails);
    if (!fails) {
        EXPECT_TRUE(alerts_.shown.empty());
        EXPECT_EQ(app::endStatus(), 0);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(preferences)));
        return;
    }
    // One message, the quit's, naming both files; waited for as long as it was given.
    ASSERT_EQ(alerts_.shown.size(), 1u);
    const QuitAlerts::Shown& told = alerts_.shown[0];
    EXPECT_EQ(told.title, platform::unsavedDataTitle());
    EXPECT_EQ(told.timeoutSeconds, 20.0);
    for (const std::string& path : {preferences, settings})
        EXPECT_TRUE(told.message.contains(QString::fromStdString(path)))
            << told.message.toStdString();
    EXPECT_TRUE(told.message.contains(platform::Localization::appString(
        "nubiglobe quits without them: what changed since the last save is lost.")))
        << told.message.toStdString();
    EXPECT_EQ(app::endStatus(), 1);
}

INSTANTIATE_TEST_SUITE_P(Saves, QuitSaveFailure, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Failing" : "Working"; });

}  // namespace
