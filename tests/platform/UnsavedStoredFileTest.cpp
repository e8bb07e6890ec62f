// Stored user files that cannot be written (the user defaults, the favourites' mirror store):
// the failure is reported for the window once until the file is written again, and stays
// listed for the quit, which tells it itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UnsavedFile.h"
#include "platform/UserDefaults.h"
#include "tests/support/QtApp.h"
#include "tests/platform/RecordingAlerts.h"

namespace {

using plisttest::RecordingAlerts;

// A store kept open over the test, as the app keeps its own: set a key, save.
struct SavingStore {
    const char* name;
    std::function<std::function<bool(int)>(const std::string& path)> open;
};

const std::vector<SavingStore>& savingStores() {
    static platform::NotificationCenter center;
    static const std::vector<SavingStore> kinds = {
        {"user defaults",
         [](const std::string& path) {
             auto defaults = std::make_shared<platform::UserDefaults>(path);
             return std::function<bool(int)>([defaults](int value) {
                 defaults->setInteger(value, "value");
                 return defaults->synchronize().ok();
             });
         }},
        {"favourites' mirror store",
         [](const std::string& path) {
             auto store = std::make_shared<platform::UbiquitousKeyValueStore>(path, &center);
             return std::function<bool(int)>([store](int value) {
                 store->setObject(value, "value");
                 return store->synchronize();
             });
         }},
    };
    return kinds;
}

class UnsavedStoredFile : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_TRUE(dir_.isValid());
        platform::forgetUnsavedFiles();
        platform::AlertPresenter::discardWaitingAlerts();
        platform::AlertPresenter::setShared(&alerts_);
    }
    void TearDown() override {
        platform::AlertPresenter::setShared(nullptr);
        platform::forgetUnsavedFiles();
    }
    // The reports reach the window through the main loop.
    void deliverAlerts() { platform::runMainLoopFor(0.05); }
    // A file where the store's folder should be: every write there fails, also for root, whom
    // a folder's permissions do not stop.
    bool block(const QString& folder) {
        QDir(folder).removeRecursively();
        QFile file(folder);
        return file.open(QIODevice::WriteOnly);
    }
    bool unblock(const QString& folder) { return QFile::remove(folder); }
    static bool listed(const std::string& path) {
        for (const platform::UnsavedFile& file : platform::unsavedFiles())
            if (file.path == path) return true;
        return false;
    }

    QTemporaryDir dir_;
    RecordingAlerts alerts_;
};

TEST_F(UnsavedStoredFile, IsToldOnceUntilItIsWrittenAgainAndStaysListedMeanwhile) {
    for (const SavingStore& kind : savingStores()) {
        SCOPED_TRACE(kind.name);
        const QString folder = dir_.filePath(kind.name);
        const std::string path = QDir(folder).filePath("nubiglobe.plist").toStdString();
        ASSERT_TRUE(block(folder));
        alerts_.shown.clear();
        const std::function<bool(int)> save = kind.open(path);

        // Two saves that fail, one report naming the file.
        EXPECT_FALSE(save(1));
        EXPECT_FALSE(save(2));
        deliverAlerts();
        ASSERT_EQ(alerts_.shown.size(), 1u);
        EXPECT_EQ(alerts_.shown[0].first, platform::unsavedDataTitle());
        EXPECT_TRUE(alerts_.shown[0].second.contains(QString::fromStdString(path)))
            << alerts_.shown[0].second.toStdString();
        EXPECT_TRUE(listed(path));

        // Written again: no longer listed; the next failure is told anew.
        ASSERT_TRUE(unblock(folder));
        EXPECT_TRUE(save(3));
        EXPECT_FALSE(listed(path));
        ASSERT_TRUE(block(folder));
        EXPECT_FALSE(save(4));
        deliverAlerts();
        EXPECT_EQ(alerts_.shown.size(), 2u);
        EXPECT_TRUE(listed(path));
        ASSERT_TRUE(unblock(folder));
        EXPECT_TRUE(save(5));
    }
}

// Once the quit has begun, what fails is not told as a running app's report (which says the
// changes are kept): the quit tells it, with the files listed.
TEST_F(UnsavedStoredFile, TheQuitTellsWhatItCannotSaveItself) {
    const QString folder = dir_.filePath("Preferences");
    const std::string path = QDir(folder).filePath("nubiglobe.plist").toStdString();
    ASSERT_TRUE(block(folder));
    platform::UserDefaults defaults(path);
    defaults.setBool(true, "changed");
    platform::holdUnsavedFileReports();
    EXPECT_FALSE(defaults.synchronize().ok());
    deliverAlerts();
    EXPECT_TRUE(alerts_.shown.empty());
    const std::vector<platform::UnsavedFile> lost = platform::unsavedFiles();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].path, path);

    const QString atQuit = platform::unsavedDataMessage(lost, true);
    const QString running = platform::unsavedDataMessage(lost, false);
    EXPECT_TRUE(atQuit.contains(QString::fromStdString(path))) << atQuit.toStdString();
    EXPECT_TRUE(atQuit.contains(platform::Localization::appString(
        "nubiglobe quits without them: what changed since the last save is lost.")))
        << atQuit.toStdString();
    EXPECT_NE(atQuit, running);
    ASSERT_TRUE(unblock(folder));
}

}  // namespace
