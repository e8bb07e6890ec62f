// Stored user files that cannot be read (the user defaults, the favourites' mirror store): kept
// aside under a time-stamped name, reported for the window, and never replaced by a save.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UnreadableFile.h"
#include "platform/UserDefaults.h"
#include "tests/support/QtApp.h"
#include "tests/platform/RecordingAlerts.h"

namespace {

using plisttest::RecordingAlerts;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What a save leaves: a full plist, cut short as a full disk or a crash of another tool does.
QByteArray truncatedPlist(const QVariantMap& values) {
    auto bytes = platform::PropertyList::toData(values, platform::PropertyListFormat::Binary);
    return bytes ? bytes->left(bytes->size() / 2) : QByteArray();
}

// The two kinds of store, driven alike: open the file, set a key, save.
struct StoreKind {
    const char* name;
    const char* fileName;
    std::function<void(const std::string& path, const QVariantMap& set, bool* saved,
                       QVariantMap* seen)>
        openSetAndSave;
};

const std::vector<StoreKind>& storeKinds() {
    static platform::NotificationCenter center;
    static const std::vector<StoreKind> kinds = {
        {"user defaults", "nubiglobe.plist",
         [](const std::string& path, const QVariantMap& set, bool* saved, QVariantMap* seen) {
             platform::UserDefaults defaults(path);
             *seen = defaults.dictionaryRepresentation();
             for (auto it = set.cbegin(); it != set.cend(); ++it)
                 defaults.setObject(it.value(), it.key());
             *saved = defaults.synchronize().ok();
         }},
        {"favourites' mirror store", "nubiglobe.plist",
         [](const std::string& path, const QVariantMap& set, bool* saved, QVariantMap* seen) {
             platform::UbiquitousKeyValueStore store(path, &center);
             *seen = store.dictionaryRepresentation();
             for (auto it = set.cbegin(); it != set.cend(); ++it)
                 store.setObject(it.value(), it.key());
             *saved = store.synchronize();
             // A second exchange with the same damaged history keeps nothing aside again.
             *saved = *saved && store.synchronize();
         }},
    };
    return kinds;
}

class UnreadableStoredFile : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_TRUE(dir_.isValid());
        platform::AlertPresenter::discardWaitingAlerts();
        platform::AlertPresenter::setShared(&alerts_);
    }
    void TearDown() override { platform::AlertPresenter::setShared(nullptr); }
    // The alerts posted for the window reach it through the main loop.
    void deliverAlerts() { platform::runMainLoopFor(0.05); }
    QStringList keptFiles(const QString& folder, const QString& stem) const {
        return QDir(folder).entryList({stem + ".unreadable-*"}, QDir::Files);
    }

    QTemporaryDir dir_;
    RecordingAlerts alerts_;
};

}  // namespace

TEST_F(UnreadableStoredFile, IsKeptAsideReportedAndNeverOverwritten) {
    const QVariantMap stored{{"PluviSceneManagerScenes", QByteArray(300, 'x')},
                             {"favorites", QVariantList{QVariantMap{{"uid", 7}}}}};
    for (const StoreKind& kind : storeKinds()) {
        SCOPED_TRACE(kind.name);
        const QString folder = dir_.filePath(kind.name);
        const QString path = QDir(folder).filePath(kind.fileName);
        const QByteArray damaged = truncatedPlist(stored);
        ASSERT_FALSE(damaged.isEmpty());
        ASSERT_TRUE(writeAll(path, damaged));
        alerts_.shown.clear();

        bool saved = false;
        QVariantMap seen;
        kind.openSetAndSave(path.toStdString(), {{"after", 1}}, &saved, &seen);
        EXPECT_TRUE(seen.isEmpty());
        EXPECT_TRUE(saved);

        // Kept once, byte for byte, under a time-stamped name beside it.
        const QStringList kept = keptFiles(folder, "nubiglobe");
        ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
        EXPECT_TRUE(QRegularExpression("^nubiglobe\\.unreadable-[0-9]{8}-[0-9]{6}\\.plist$")
                        .match(kept.first())
                        .hasMatch())
            << kept.first().toStdString();
        EXPECT_EQ(readAll(QDir(folder).filePath(kept.first())), damaged);
        // The save wrote a readable file under the name.
        auto now = platform::PropertyList::readFile(path.toStdString());
        ASSERT_TRUE(now.ok());
        EXPECT_EQ(now->toMap().value("after").toLongLong(), 1);

        // Reported for the window, naming the file and where it is kept.
        deliverAlerts();
        ASSERT_EQ(alerts_.shown.size(), 1u);
        EXPECT_EQ(alerts_.shown[0].first, platform::unreadableDataTitle());
        EXPECT_TRUE(alerts_.shown[0].second.contains(path)) << alerts_.shown[0].second.toStdString();
        EXPECT_TRUE(alerts_.shown[0].second.contains(kept.first()))
            << alerts_.shown[0].second.toStdString();

        // A later start reads the new file and keeps nothing more aside.
        kind.openSetAndSave(path.toStdString(), {{"later", 2}}, &saved, &seen);
        EXPECT_EQ(seen.value("after").toLongLong(), 1);
        EXPECT_EQ(keptFiles(folder, "nubiglobe").size(), 1);
        deliverAlerts();
        EXPECT_EQ(alerts_.shown.size(), 1u);
    }
}

// A file that cannot be kept aside (here its kept name would be too long for the file system)
// is left as it is: no save replaces it, and the report says so.
TEST_F(UnreadableStoredFile, OneThatCannotBeKeptAsideIsNotSavedOver) {
    const QString stem(240, QChar('s'));
    for (const StoreKind& kind : storeKinds()) {
        SCOPED_TRACE(kind.name);
        const QString folder = dir_.filePath(kind.name);
        const QString path = QDir(folder).filePath(stem + ".plist");
        const QByteArray damaged = truncatedPlist({{"favorites", QVariantList{1, 2, 3}}});
        ASSERT_TRUE(writeAll(path, damaged));
        alerts_.shown.clear();

        bool saved = true;
        QVariantMap seen;
        kind.openSetAndSave(path.toStdString(), {{"after", 1}}, &saved, &seen);
        EXPECT_FALSE(saved);
        EXPECT_EQ(readAll(path), damaged);
        EXPECT_TRUE(QDir(folder).entryList({"*unreadable*"}, QDir::Files).isEmpty());
        deliverAlerts();
        ASSERT_EQ(alerts_.shown.size(), 1u);
        EXPECT_TRUE(alerts_.shown[0].second.contains("nothing is saved over it"))
            << alerts_.shown[0].second.toStdString();
    }
}

// Reports made before the window can show them wait for it, and come as one alert.
TEST_F(UnreadableStoredFile, ReportsMadeBeforeTheWindowWaitForItAsOneAlert) {
    platform::AlertPresenter::setShared(nullptr);
    platform::reportUnreadableData("first");
    platform::reportUnreadableData("second");
    deliverAlerts();
    EXPECT_TRUE(alerts_.shown.empty());
    platform::AlertPresenter::setShared(&alerts_);
    deliverAlerts();
    ASSERT_EQ(alerts_.shown.size(), 1u);
    EXPECT_EQ(alerts_.shown[0].second, "first\n\nsecond");
    deliverAlerts();
    EXPECT_EQ(alerts_.shown.size(), 1u) << "shown once";
}
