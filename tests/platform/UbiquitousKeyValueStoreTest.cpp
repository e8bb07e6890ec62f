/*
 * Checks a key-value store kept in a property-list file by treating several store objects on one
 * path as separate devices. A change goes from one object into the file when it synchronizes, and
 * reaches another when that one synchronizes in turn. The fixture's notification center collects
 * what the stores post, so the tests can tell own changes from foreign ones. The other cases cover
 * saving on destruction, parallel writers, a damaged file and the default location.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UbiquitousKeyValueStore.h"

using platform::UbiquitousKeyValueStore;

namespace {

struct UbiquitousKeyValueStoreTest : ::testing::Test {
    QTemporaryDir dir;
    platform::NotificationCenter center;
    std::vector<platform::Notification> seen;
    // Declared after center and seen, so it is destroyed before both: the callback writes into
    // seen.
    platform::ObserverToken token =
        center.addObserver(platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification,
                           nullptr, [this](const platform::Notification& n) { seen.push_back(n); });

    // Only the temporary folder exists at first; the KeyValueStore folder inside it has to be made
    // by the store's first save.
    std::string path() const { return dir.filePath("KeyValueStore/mirror.plist").toStdString(); }
};

const QVariantList kFavorites{QVariantMap{{"uid", 1}, {"name", "Berlin"}}};

}  // namespace

TEST_F(UbiquitousKeyValueStoreTest, ValuesSurviveSynchronizeAndReload) {
    {
        UbiquitousKeyValueStore store(path(), &center);
        EXPECT_FALSE(store.objectForKey("favorites").isValid());
        store.setObject(kFavorites, "favorites");
        store.setObject(7, "count");
        EXPECT_EQ(store.arrayForKey("favorites"), kFavorites);
        EXPECT_TRUE(store.arrayForKey("count").isEmpty()) << "not a list";
        ASSERT_TRUE(store.synchronize());
    }
    // The first store is gone by now, so these values can only come from the file. The int 7 comes
    // back as a qint64.
    UbiquitousKeyValueStore again(path(), &center);
    EXPECT_EQ(again.arrayForKey("favorites"), kFavorites);
    EXPECT_EQ(again.objectForKey("count"), QVariant(qint64(7)));
    EXPECT_TRUE(seen.empty()) << "own changes are no external change";
}

// The temporary store is destroyed at the end of its statement without a synchronize(), so the
// second one finds the list only if destruction saved it.
TEST_F(UbiquitousKeyValueStoreTest, PendingChangesAreWrittenWhenTheStoreGoes) {
    { UbiquitousKeyValueStore(path(), &center).setObject(kFavorites, "favorites"); }
    EXPECT_EQ(UbiquitousKeyValueStore(path(), &center).arrayForKey("favorites"), kFavorites);
}

TEST_F(UbiquitousKeyValueStoreTest, AnotherDevicesChangesArriveAsServerChanges) {
    UbiquitousKeyValueStore phone(path(), &center);
    // Opened before the phone saves anything, so the tablet starts without the phone's keys and
    // has to learn them in its own synchronize().
    UbiquitousKeyValueStore tablet(path(), &center);
    phone.setObject("mine", "both");
    phone.setObject("kept", "removed");
    ASSERT_TRUE(phone.synchronize());
    ASSERT_TRUE(tablet.synchronize());
    // One notification for two synchronize() calls: the phone's only wrote its own changes, the
    // tablet's brought in both keys together.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].object, &tablet);
    EXPECT_EQ(seen[0].userInfo.value(platform::kUbiquitousKeyValueStoreChangeReasonKey),
              QVariant(0));
    EXPECT_EQ(
        seen[0].userInfo.value(platform::kUbiquitousKeyValueStoreChangedKeysKey).toStringList(),
        (QStringList{"both", "removed"}));
    EXPECT_EQ(tablet.objectForKey("both"), "mine");

    // Both change "both"; the tablet also removes a key and adds one.
    phone.setObject("phone", "both");
    ASSERT_TRUE(phone.synchronize());
    // The file now holds "phone", while the tablet last saw "mine" and has its own change pending.
    tablet.setObject("tablet", "both");
    tablet.removeObjectForKey("removed");
    tablet.setObject(kFavorites, "favorites");
    seen.clear();
    ASSERT_TRUE(tablet.synchronize());
    EXPECT_TRUE(seen.empty()) << "a key changed on both sides keeps this side's value";
    EXPECT_EQ(tablet.objectForKey("both"), "tablet");

    // The phone has nothing pending, so it takes over the tablet's result. The removed key is
    // reported as changed too, beside the replaced and the added one.
    ASSERT_TRUE(phone.synchronize());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].object, &phone);
    EXPECT_EQ(
        seen[0].userInfo.value(platform::kUbiquitousKeyValueStoreChangedKeysKey).toStringList(),
        (QStringList{"both", "favorites", "removed"}));
    EXPECT_EQ(phone.objectForKey("both"), "tablet");
    EXPECT_FALSE(phone.objectForKey("removed").isValid());
    EXPECT_EQ(phone.arrayForKey("favorites"), kFavorites);
}

// Each thread has its own store on the same file. A save that wrote only its own key, without
// merging what the others had saved, would leave fewer than six.
TEST_F(UbiquitousKeyValueStoreTest, WritersOnManyThreadsLoseNoKey) {
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([this, i] {
            UbiquitousKeyValueStore store(path(), &center);
            store.setObject(i, QString("key%1").arg(i));
            EXPECT_TRUE(store.synchronize());
        });
    }
    for (auto& t : threads) t.join();
    const QVariantMap all = UbiquitousKeyValueStore(path(), &center).dictionaryRepresentation();
    EXPECT_EQ(all.size(), kThreads);
}

TEST_F(UbiquitousKeyValueStoreTest, AnUnreadableFileStartsEmptyAndValuesItCannotHoldAreRefused) {
    QDir().mkpath(dir.filePath("KeyValueStore"));
    QFile file(QString::fromStdString(path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts like a binary property list but has no valid content after the header.
    file.write("bplist00 broken");
    file.close();
    UbiquitousKeyValueStore store(path(), &center);
    EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
    // A QSize has no property-list form, so the key stays absent, and the later save of "one"
    // still succeeds.
    store.setObject(QVariant::fromValue(QSize(1, 2)), "size");
    EXPECT_FALSE(store.objectForKey("size").isValid());
    store.setObject(1, "one");
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(UbiquitousKeyValueStore(path(), &center).objectForKey("one"), QVariant(qint64(1)));
}

TEST_F(UbiquitousKeyValueStoreTest, TheDefaultStoreLivesBesideDocuments) {
    // Set before defaultStore() is called, because that store is made once and its path must
    // follow this folder. With home/Documents the file is home/KeyValueStore/nubiglobe.plist.
    platform::paths::setDocumentsDirectory(dir.filePath("home/Documents").toStdString());
    const std::string expected = dir.filePath("home/KeyValueStore/nubiglobe.plist").toStdString();
    EXPECT_EQ(UbiquitousKeyValueStore::defaultFilePath(), expected);
    auto store = UbiquitousKeyValueStore::defaultStore();
    EXPECT_EQ(store->filePath(), expected);
    EXPECT_EQ(UbiquitousKeyValueStore::defaultStore(), store) << "made once";
    EXPECT_EQ(UbiquitousKeyValueStore::ubiquityIdentityToken(), QString::fromStdString(expected));
    platform::paths::setDocumentsDirectory("");
}
