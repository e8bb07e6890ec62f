#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <filesystem>
#include <thread>

#include "DataStoreTestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/Http.h"
#include "platform/UnsavedFile.h"
#include "platform/UserDefaults.h"
#include "tests/support/HttpServer.h"
#include "tests/support/StandinProcess.h"

using model::DataStore;
using model::LocationResult;
using modeltest::NotificationRecorder;
using modeltest::place;

namespace {

// The three cities share country 49 and differ in uid and city number, so a match on the country
// alone could not tell them apart.
struct DataStoreTest : modeltest::DataStoreHome {
    const QVariantMap berlin = place(2950159, "Berlin", 10115, 49, 52.52, 13.41);
    const QVariantMap hamburg = place(2911298, "Hamburg", 20095, 49, 53.55, 9.99);
    const QVariantMap munich = place(2867714, "München", 80331, 49, 48.14, 11.58);

    // A settings file in Documents holding these favourites and a valid last city.
    void writeFavorites(const QVariantList& favorites) {
        // Hamburg has a nonzero uid, so the store accepts it as the current city. The test with
        // uid 0 further down shows the fallback to the default location.
        writeSettings({{"favorites", favorites}, {"lastCity", hamburg}});
    }
};

// Wraps the maps as QVariant in the given order, so that comparing with one of the store's lists
// also checks the order and the number of entries.
QVariantList list(std::initializer_list<QVariantMap> entries) {
    QVariantList out;
    for (const auto& e : entries) out.append(e);
    return out;
}

}  // namespace

TEST_F(DataStoreTest, FirstStartTakesTheUnitsFromTheLocale) {
    struct Case {
        QLocale locale;
        qint64 temperature, pressure, precipitation, wind, altitude, distance;
    };
    // The two rows differ in every unit, so a value taken from the wrong locale cannot pass
    // unnoticed.
    const Case cases[] = {
        {modeltest::metricLocale(), 0, 0, 0, 2, 0, 0},
        {modeltest::nonMetricLocale(), 1, 1, 1, 4, 1, 1},
    };
    writeBundleSettings({{"favorites", QVariantList()}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The first round leaves a settings file behind. With it in place the second round would
        // be a later start and would not take its units from the locale.
        std::filesystem::remove(documentsSettings());
        // A new file name for each round (first0.plist, then first1.plist) keeps the values of one
        // locale out of the next round.
        platform::UserDefaults fresh(path("Preferences/first" + std::to_string(n++) + ".plist"));
        auto env = environment(c.locale);
        // The environment holds a plain pointer to an object that lives for this round, so the
        // store has to be released before the round ends.
        env.defaults = &fresh;
        auto store = start(env);
        EXPECT_TRUE(std::filesystem::exists(documentsSettings())) << "the seed is copied";
        EXPECT_EQ(store->writablePath(), documentsSettings());
        EXPECT_EQ(fresh.integerIfPresent("temperature"), c.temperature);
        EXPECT_EQ(fresh.integerIfPresent("pressure"), c.pressure);
        EXPECT_EQ(fresh.integerIfPresent("precipitation"), c.precipitation);
        EXPECT_EQ(fresh.integerIfPresent("wind"), c.wind);
        EXPECT_EQ(fresh.integerIfPresent("altitude"), c.altitude);
        EXPECT_EQ(fresh.integerIfPresent("distance"), c.distance);
        EXPECT_EQ(fresh.integerIfPresent("numImg"), 2);
        EXPECT_EQ(fresh.boolIfPresent("enableSmartFavorite"), true);
        // Two references keep the store alive, this one and the one in the fixture's list. Both go
        // here, while the defaults it points to still exist.
        store.reset();
        stores.clear();
    }
}

TEST_F(DataStoreTest, LaterStartWithoutAltitudeWritesAltitudeAndDistanceOnly) {
    writeFavorites(list({berlin}));
    defaults->setInteger(1, "temperature");
    // The result is not needed here, yet the fixture's list keeps this store alive until the test
    // is torn down, so it coexists with the one started below.
    start(environment(modeltest::nonMetricLocale()));
    EXPECT_EQ(defaults->integerIfPresent("altitude"), 1);
    EXPECT_EQ(defaults->integerIfPresent("distance"), 1);
    EXPECT_EQ(defaults->integerIfPresent("temperature"), 1);
    for (const char* untouched : {"wind", "pressure", "precipitation"})
        EXPECT_FALSE(defaults->objectForKey(untouched).isValid()) << untouched;

    // A stored altitude is left as it is.
    defaults->setInteger(0, "altitude");
    // With altitude stored and distance missing, the second start must write neither. This shows
    // that the missing altitude is what triggers both writes. The stored 0 also differs from the 1
    // this locale would give, so an overwrite would be noticed.
    defaults->removeObjectForKey("distance");
    start(environment(modeltest::nonMetricLocale()));
    EXPECT_EQ(defaults->integerIfPresent("altitude"), 0);
    EXPECT_FALSE(defaults->objectForKey("distance").isValid());
}

TEST_F(DataStoreTest, NoFavoritesAndAnEmptyMirrorGiveTheCurrentLocationInEachList) {
    writeSettings({{"lastCity", hamburg}});
    auto store = start();
    ASSERT_TRUE(store->cityObject());
    EXPECT_EQ(store->cityObject()->name(), "Hamburg");
    // The single entry is expected in the form that asDict() gives for the current location, since
    // no favourites entry exists that could be passed through unchanged.
    const QVariantList expected{LocationResult(hamburg).asDict()};
    EXPECT_EQ(store->favorites(), expected);
    EXPECT_EQ(store->_favorites(), expected);
    EXPECT_TRUE(store->iCloudEnabled());
}

TEST_F(DataStoreTest, TheMirrorWinsOverTheSettingsFile) {
    writeFavorites(list({berlin}));
    // The mirror and the file have no city in common, so a merge of the two would fail the checks
    // as surely as a wrong choice would.
    mirror->setObject(list({munich, hamburg}), "favorites");
    auto store = start();
    EXPECT_EQ(store->_favorites(), list({munich, hamburg}));
    EXPECT_EQ(store->favorites(), list({munich, hamburg}));
}

TEST_F(DataStoreTest, AnEmptyMirrorTakesTheFileFavorites) {
    writeFavorites(list({berlin, munich}));
    auto store = start();
    EXPECT_EQ(store->favorites(), list({berlin, munich}));
    // The start also copies the file's favourites into the mirror, so the mirror is no longer
    // empty afterwards.
    EXPECT_EQ(mirror->objectForKey("favorites"), QVariant(list({berlin, munich})));
}

TEST_F(DataStoreTest, WithoutACloudIdentityTheFileIsRead) {
    writeFavorites(list({berlin}));
    mirror->setObject(list({munich}), "favorites");
    auto env = environment();
    // The identity token alone turns the mirror off. The mirror object is still passed in and
    // still holds Munich, which must not reach the list.
    env.ubiquityIdentityToken.reset();
    auto store = start(env);
    EXPECT_FALSE(store->iCloudEnabled());
    EXPECT_EQ(store->favorites(), list({berlin}));
}

TEST_F(DataStoreTest, AnInvalidLastCityGivesTheDefaultLocation) {
    QVariantMap broken = hamburg;
    // Everything but the uid stays valid, so the fallback can be put down to uid 0.
    broken["uid"] = 0;
    writeSettings({{"favorites", list({berlin})}, {"lastCity", broken}});
    auto store = start();
    EXPECT_EQ(store->cityObject()->uid(), LocationResult::defaultSearchResult().uid());
}

TEST_F(DataStoreTest, WithoutAnySettingsFileTheDefaultsStand) {
    // The bundle has no seed settings file either.
    NotificationRecorder changed(model::kHVCurrentFavoriteChangedNotification, nullptr);
    auto store = start();
    EXPECT_EQ(store->cityObject()->uid(), LocationResult::defaultSearchResult().uid());
    EXPECT_TRUE(store->favorites().isEmpty());
    EXPECT_TRUE(store->_favorites().isEmpty());
    // Without a seed to copy, no unit defaults are written, although numImg is set and the units
    // are marked as migrated all the same.
    EXPECT_FALSE(defaults->objectForKey("temperature").isValid());
    EXPECT_EQ(defaults->integerIfPresent("numImg"), 2);
    EXPECT_EQ(store->units().value("migrated"), QVariant(1));
    EXPECT_EQ(store->version(), QString()) << "the test bundle has no information list";
    // The recorder was set up before the start and listens to any sender, because the store does
    // not exist yet at that point. Waiting for the first notification keeps the test from
    // depending on a fixed delay.
    platform::runMainLoopUntil([&] { return !changed.seen.empty(); }, 30);
    EXPECT_EQ(changed.seen.size(), 1u);
}

TEST_F(DataStoreTest, TheVersionComesFromTheBundle) {
    // The fixture has made the bundle folder the resources directory, so an information list
    // written there before the start is the one the store finds.
    writePlist(bundlePath() + "/Info.plist", {{"CFBundleVersion", "4.2.1"}});
    writeFavorites(list({berlin}));
    EXPECT_EQ(start()->version(), "4.2.1");
}

TEST_F(DataStoreTest, AddingAPresentFavoriteOnlyNotifies) {
    writeFavorites(list({berlin, hamburg}));
    auto store = start();
    NotificationRecorder updated(model::kHVFavoritesUpdated, store.get());
    QVariantMap again = berlin;
    // The new name with the old uid shows that a present favourite is recognised by its uid. The
    // list keeps the old entry, while the notification carries the map that was passed in.
    again["name"] = "Berlin (again)";
    store->addFavorite(again);
    ASSERT_EQ(updated.seen.size(), 1u) << "posted at once";
    EXPECT_EQ(updated.seen[0].userInfo.value("HVFavoriteActionKey"), "HVFavoriteAdded");
    EXPECT_EQ(updated.seen[0].userInfo.value("HVFavoriteKey"), QVariant(again));
    EXPECT_EQ(store->favorites(), list({berlin, hamburg}));
    EXPECT_EQ(store->_favorites(), list({berlin, hamburg}));

    store->addFavorite(munich);
    EXPECT_EQ(updated.seen.size(), 2u);
    EXPECT_EQ(store->favorites(), list({berlin, hamburg, munich}));
    EXPECT_EQ(store->_favorites(), list({berlin, hamburg, munich}));
    // mirroredFavorites() opens a second store on the mirror file, so this checks that the
    // addition has reached the disk and not just the memory of this store.
    EXPECT_EQ(mirroredFavorites(), QVariant(list({berlin, hamburg, munich})));

    store->addFavorite(std::nullopt);
    EXPECT_EQ(updated.seen.size(), 2u) << "nothing happens without an entry";
}

TEST_F(DataStoreTest, AddingSortsTheDisplayedListByTheSetting) {
    writeFavorites(list({munich, berlin}));
    auto store = start();
    // Set after the start, so the setting takes effect when the next favourite is added. The
    // displayed list is then sorted as a whole: munich, berlin plus hamburg becomes berlin,
    // hamburg, munich. The stored list just gets hamburg at its end.
    defaults->setInteger(1, "favSorted");
    store->addFavorite(hamburg);
    EXPECT_EQ(store->favorites(), list({berlin, hamburg, munich}));
    EXPECT_EQ(store->_favorites(), list({munich, berlin, hamburg})) << "the stored order stays";
}

TEST_F(DataStoreTest, IndexOfFavoriteByUidOrByCityAndCountry) {
    writeFavorites(list({berlin, hamburg}));
    auto store = start();
    struct Case {
        const char* what;
        QVariantMap entry;
        int64_t index;
    };
    // When both sides have a uid it decides alone: Berlin's uid with Hamburg's city number gives
    // index 0, and uid 1 with Hamburg's city and country gives -1. Without a uid, city and country
    // must both be present and equal. Text that holds a number counts as that number.
    const Case cases[] = {
        {"uid", {{"uid", 2911298}}, 1},
        {"uid as text", {{"uid", "2911298"}}, 1},
        {"city and country", {{"city", 20095}, {"country", 49}}, 1},
        {"both uids decide", {{"uid", 2950159}, {"city", 20095}, {"country", 49}}, 0},
        {"other uid, same city", {{"uid", 1}, {"city", 20095}, {"country", 49}}, -1},
        {"city without country", {{"city", 20095}}, -1},
        {"other country", {{"city", 20095}, {"country", 33}}, -1},
        {"nothing", {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(store->indexOfFavorite(c.entry), c.index) << c.what;

    // Without a uid on the stored side the city and country decide.
    store->setFavorites(list({place(std::nullopt, "Paris", 75001, 33, 48.85, 2.35)}));
    // The stored Paris has no uid, so the 5 asked for has nothing to be compared with and the
    // match falls to city 75001 and country 33.
    EXPECT_EQ(store->indexOfFavorite({{"uid", 5}, {"city", 75001}, {"country", 33}}), 0);
}

TEST_F(DataStoreTest, DeleteAtTheCountOnlyNotifies) {
    writeFavorites(list({berlin, hamburg}));
    auto store = start();
    NotificationRecorder updated(model::kHVFavoritesUpdated, store.get());
    // Index 2 is one past the last of two entries. It is accepted without removing anything, and
    // the notification has no favourite to name, so that key is left out.
    store->deleteFavoriteAtIndex(2);
    ASSERT_EQ(updated.seen.size(), 1u);
    EXPECT_EQ(updated.seen[0].userInfo.value("HVFavoriteActionKey"), "HVFavoriteDeleted");
    EXPECT_FALSE(updated.seen[0].userInfo.contains("HVFavoriteKey"));
    EXPECT_EQ(store->favorites(), list({berlin, hamburg}));

    store->deleteFavoriteAtIndex(0);
    EXPECT_EQ(updated.seen.size(), 2u);
    EXPECT_EQ(store->favorites(), list({hamburg}));
    EXPECT_EQ(store->_favorites(), list({hamburg}));
    EXPECT_EQ(mirroredFavorites(), QVariant(list({hamburg})));
}

TEST_F(DataStoreTest, DeleteFavoriteRemovesEveryEqualEntry) {
    writeFavorites(list({berlin, hamburg, berlin}));
    auto store = start();
    NotificationRecorder updated(model::kHVFavoritesUpdated, store.get());
    // Berlin stands at index 0 and at index 2. Both go in one call, and one notification reports
    // it with the entry that was passed in.
    store->deleteFavorite(berlin);
    EXPECT_EQ(store->favorites(), list({hamburg}));
    EXPECT_EQ(store->_favorites(), list({hamburg}));
    ASSERT_EQ(updated.seen.size(), 1u);
    EXPECT_EQ(updated.seen[0].userInfo.value("HVFavoriteKey"), QVariant(berlin));
}

TEST_F(DataStoreTest, MoveFirstToLastOfThree) {
    writeFavorites(list({berlin, hamburg, munich}));
    auto store = start();
    NotificationRecorder updated(model::kHVFavoritesUpdated, store.get());
    // The target is the index the entry has after the move. Taking Berlin out leaves hamburg,
    // munich, and putting it in at 2 makes it the last; 2 to 0 undoes this.
    store->moveFavoriteFromIndex(0, 2);
    EXPECT_EQ(store->favorites(), list({hamburg, munich, berlin}));
    EXPECT_EQ(store->_favorites(), list({hamburg, munich, berlin}));
    EXPECT_EQ(mirroredFavorites(), QVariant(list({hamburg, munich, berlin})));

    store->moveFavoriteFromIndex(2, 0);
    EXPECT_EQ(store->favorites(), list({berlin, hamburg, munich}));
    EXPECT_EQ(store->_favorites(), list({berlin, hamburg, munich}));

    store->moveFavoriteFromIndex(0, 3);
    EXPECT_EQ(store->favorites(), list({berlin, hamburg, munich})) << "out of range: no change";
    // The third move is out of range because 3 equals the count, yet it posts a notification as
    // the two real moves do.
    ASSERT_EQ(updated.seen.size(), 3u);
    for (const auto& n : updated.seen)
        EXPECT_EQ(n.userInfo.value("HVFavoriteActionKey"), "HVFavoriteMoved");
}

TEST_F(DataStoreTest, TwoCityChangesPostOneNotification) {
    writeFavorites(list({berlin}));
    auto store = start();
    NotificationRecorder changed(model::kHVCurrentFavoriteChangedNotification, store.get());
    auto first = std::make_shared<LocationResult>(berlin);
    auto second = std::make_shared<LocationResult>(munich);
    store->setCityObject(first);
    // Both calls happen before the main loop runs, so their notifications are merged into one, and
    // an observer that then asks for the city gets the second.
    store->setCityObject(second);
    EXPECT_TRUE(changed.seen.empty()) << "queued, not posted at once";
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(changed.seen.size(), 1u);
    EXPECT_EQ(store->cityObject(), second);

    // The comparison is by object identity, so setting the same pointer again must queue nothing.
    // The loop still has to run before the count can prove that.
    store->setCityObject(second);
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(changed.seen.size(), 1u) << "the same object again changes nothing";

    // An equal but other object is a change.
    store->setCityObject(std::make_shared<LocationResult>(munich));
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(changed.seen.size(), 2u);
}

TEST_F(DataStoreTest, OldUnitsAreMigratedOnce) {
    writeSettings({{"favorites", list({berlin})},
                   {"lastCity", hamburg},
                   {"units", QVariantMap{{"temperature", 2}, {"wind", 3}}}});
    // The 5 is there to be replaced: the start with old units sets numImg to 2 whatever was stored
    // before.
    defaults->setInteger(5, "numImg");
    auto store = start();
    EXPECT_EQ(defaults->integerIfPresent("temperature"), 2);
    EXPECT_EQ(defaults->integerIfPresent("wind"), 3);
    EXPECT_EQ(defaults->integerIfPresent("numImg"), 2);
    EXPECT_EQ(store->units().value("migrated"), QVariant(1));

    // The app's background save writes the favourites and the city, never the units (tested
    // with the app delegate, the file's writer).
    writeFavorites(list({berlin}));
    // The 0 differs from the 2 migrated before, so units written a second time would show up.
    defaults->setInteger(0, "temperature");
    start();
    EXPECT_EQ(defaults->integerIfPresent("temperature"), 0) << "nothing is migrated again";
}

// A settings file that cannot be read is kept under a time-stamped name before anything saves
// over it, and the log says where; the start goes on as without favourites.
TEST_F(DataStoreTest, AnUnreadableSettingsFileIsKeptAside) {
    // The explicit length of 9 is needed because the first byte is zero, and a string built from
    // the plain literal would end there and be empty. The others are a list cut off in the middle,
    // a well-formed one with the wrong root, and an empty file.
    const std::string cases[] = {
        std::string("\x00\x01garbage", 9),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>favorites</key><array>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",  // not a dictionary
        "",
    };
    const QDir documents(QString::fromStdString(path("Documents")));
    ASSERT_TRUE(documents.mkpath("."));
    int n = 0;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(n++);
        // Kept files of earlier rounds would otherwise be counted too, and the check for exactly
        // one file below would fail from the second round on.
        for (const QString& old : documents.entryList({"settings.unreadable-*"}, QDir::Files))
            QFile::remove(documents.filePath(old));
        ASSERT_TRUE(platform::writeFileAtomically(documentsSettings(), bytes));
        // The capture has to begin before the start, since the message is written while the
        // settings are loaded. Fetching the text ends the capture, so later output goes to the
        // real stream again.
        testing::internal::CaptureStderr();
        auto store = start();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store->writablePath(), documentsSettings());
        EXPECT_EQ(store->favorites().size(), 1) << "only the current location";

        const QStringList kept = documents.entryList({"settings.unreadable-*.plist"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(QRegularExpression("^settings\\.unreadable-[0-9]{8}-[0-9]{6}\\.plist$")
                        .match(kept[0])
                        .hasMatch())
            << kept[0].toStdString();
        const std::string keptPath = documents.filePath(kept[0]).toStdString();
        EXPECT_NE(log.find("kept as " + keptPath), std::string::npos) << log;
        // The save replaces the settings file; the kept one stays as it was.
        ASSERT_TRUE(platform::PropertyList::writeFile(documentsSettings(),
                                                      QVariantMap{{"favorites", QVariantList()}},
                                                      platform::PropertyListFormat::Xml));
        // Comparing the bytes after the settings file was replaced shows that the kept file holds
        // its own content and does not follow the new one.
        EXPECT_EQ(platform::readWholeFile(keptPath).value(), bytes);
        stores.clear();
    }
}

// The first start copies the seed whole and has the unit defaults on disk before the settings
// file (whose presence ends the first run) appears.
TEST_F(DataStoreTest, FirstStartWritesTheUnitDefaultsBeforeTheSettingsFile) {
    writeBundleSettings({{"favorites", QVariantList()}});
    start(environment(modeltest::nonMetricLocale()));
    // A second object on the same file shows what has been written out. The store is still alive
    // here, so the units cannot have waited for its release.
    platform::UserDefaults onDisk(settingsPath());
    EXPECT_EQ(onDisk.integerIfPresent("temperature"), 1);
    EXPECT_EQ(onDisk.integerIfPresent("wind"), 4);
    // A comparison of bytes, not of parsed values, so a seed that was read and written again in
    // another form would fail.
    EXPECT_EQ(platform::readWholeFile(documentsSettings()).value(),
              platform::readWholeFile(bundlePath() + "/settings.plist").value());
    // Hidden files are listed as well, so a leftover temporary file whose name starts with a dot
    // would also be found.
    EXPECT_EQ(QDir(QString::fromStdString(path("Documents"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.plist"})
        << "no temporary file left";
}

// A first start that cannot write its settings file (a file where Documents should be: root is
// not stopped by a folder's permissions) goes on without one, and says that it cannot save it.
TEST_F(DataStoreTest, AFirstStartThatCannotWriteTheSettingsFileSaysSo) {
    writeBundleSettings({{"favorites", list({berlin})}});
    // The list of unsaved files is shared by the whole process. It is cleared before the start so
    // that the count of one belongs to this test, and again at the end so that the entry does not
    // reach later tests.
    platform::forgetUnsavedFiles();
    const QString documents = QString::fromStdString(path("Documents"));
    QDir(documents).removeRecursively();
    // Opening for writing creates an ordinary file under the folder's name, and the temporary
    // object closes it at once. No settings file can be created below such a path.
    ASSERT_TRUE(QFile(documents).open(QIODevice::WriteOnly));
    auto store = start();
    EXPECT_TRUE(store->favorites().isEmpty());
    const std::vector<platform::UnsavedFile> unsaved = platform::unsavedFiles();
    ASSERT_EQ(unsaved.size(), 1u);
    EXPECT_EQ(unsaved[0].path, documentsSettings());
    EXPECT_NE(unsaved[0].why.find(documentsSettings()), std::string::npos) << unsaved[0].why;
    platform::forgetUnsavedFiles();
    stores.clear();
    QFile::remove(documents);
}

TEST_F(DataStoreTest, ExternalChangesOtherThanNewFavoritesFromTheServerAreIgnored) {
    writeFavorites(list({berlin}));
    auto store = start();
    // Munich waits in the mirror while the store still shows Berlin. If one of the notifications
    // below were accepted, the favourites would be read again and Munich would appear.
    mirror->setObject(list({munich}), "favorites");
    NotificationRecorder updated(model::kHVFavoritesUpdated, store.get());
    struct Case {
        int reason;
        QStringList keys;
    };
    // The first two cases name the right key with a reason that does not count, and the last two
    // do not name the favourites at all.
    const Case cases[] = {{2, {"favorites"}}, {3, {"favorites"}}, {0, {"other"}}, {1, {}}};
    for (const Case& c : cases) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification, mirror.get(),
            {{platform::kUbiquitousKeyValueStoreChangeReasonKey, c.reason},
             {platform::kUbiquitousKeyValueStoreChangedKeysKey, c.keys}});
    }
    // A wrongly accepted change might be queued, so the loop gets a chance to deliver it before
    // the lists are checked.
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(store->favorites(), list({berlin}));
    EXPECT_EQ(store->_favorites(), list({berlin}));
    EXPECT_TRUE(updated.seen.empty());
}

TEST_F(DataStoreTest, FavoritesFromAnotherDeviceReplaceBothLists) {
    writeFavorites(list({berlin}));
    auto store = start();
    // Berlin is written to the file first. What the second synchronize() finds there is then the
    // other device's change and not a pending one of this store.
    ASSERT_TRUE(mirror->synchronize()) << "the start's own mirroring goes out first";
    NotificationRecorder updated(model::kHVFavoritesUpdated, store.get());
    {
        platform::UbiquitousKeyValueStore otherDevice(mirrorPath());
        otherDevice.setObject(list({munich, hamburg}), "favorites");
        ASSERT_TRUE(otherDevice.synchronize());
    }
    // Reads the other device's list from the file and reports it on this thread. Both lists are
    // therefore replaced before the loop runs, while the notification still waits in the queue.
    ASSERT_TRUE(mirror->synchronize());
    EXPECT_EQ(store->favorites(), list({munich, hamburg}));
    EXPECT_EQ(store->_favorites(), list({munich, hamburg}));
    EXPECT_TRUE(updated.seen.empty()) << "queued";
    platform::runMainLoopFor(0.05);
    ASSERT_EQ(updated.seen.size(), 1u);
    // Unlike adding, deleting or moving, a replacement from outside names neither an action nor a
    // favourite.
    EXPECT_TRUE(updated.seen[0].userInfo.isEmpty());
}

TEST_F(DataStoreTest, AChangeReportedOnAnotherThreadIsAppliedOnTheMainThread) {
    writeFavorites(list({berlin}));
    auto store = start();
    ASSERT_TRUE(mirror->synchronize());
    {
        platform::UbiquitousKeyValueStore otherDevice(mirrorPath());
        otherDevice.setObject(list({munich}), "favorites");
        ASSERT_TRUE(otherDevice.synchronize());
    }
    // The main thread is blocked in join(), so its loop cannot apply the change in the meantime.
    // The next check therefore sees the old list reliably, and the new one appears once the loop
    // runs.
    std::thread([&] { mirror->synchronize(); }).join();
    EXPECT_EQ(store->favorites(), list({berlin})) << "not changed off the main thread";
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return store->favorites() == list({munich}); }, 30));
    EXPECT_EQ(store->_favorites(), list({munich}));
}

// MARK: repair of favourites without a location id, against the stand-in service

struct CleanFavoritesTest : DataStoreTest {
    // One process serves the whole suite, so its log and its faults outlast a single test. SetUp()
    // clears the faults, and tests that count look-ups compare with a number taken beforehand.
    static inline std::unique_ptr<testsupport::StandinProcess> standin;

    static void SetUpTestSuite() { standin = std::make_unique<testsupport::StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }

    void SetUp() override {
        DataStoreTest::SetUp();
        // Must follow the base SetUp(), which sets a closed port, and come before environment(),
        // which copies the address.
        mainEndpoint = standin->base();
        ASSERT_EQ(standin->clearFaults(), 200);
    }

    // The look-ups of one country fail in this way.
    static void fault(int country, const std::string& kind) {
        ASSERT_EQ(standin->setFault("//ombrelo/SearchFeed.php?cid=" + std::to_string(country) + "x",
                                    kind),
                  200);
    }
    // Look-ups the stand-in has logged so far (it logs a request once it has answered it).
    static size_t lookups() {
        const std::string log = standin->log();
        size_t count = 0;
        for (size_t at = log.find("SearchFeed.php?cid="); at != std::string::npos;
             at = log.find("SearchFeed.php?cid=", at + 1))
            ++count;
        return count;
    }

    // Runs one repair and waits for it to be applied.
    void clean(DataStore& store) {
        bool done = false;
        store.cleanFavorites([&] { done = true; });
        // Running the loop is what lets the answers be applied, so a plain wait would block the
        // repair.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return done; }, 30));
    }
};

TEST_F(CleanFavoritesTest, AnswersDecideAndFaultsKeepTheFavorite) {
    writeFavorites(list({hamburg}));
    auto store = start();
    // Berlin is city 1 of country 49 in the stand-in's place list.
    const QVariantMap found = place(std::nullopt, "Berlin", 1, 49, 52.52, 13.41);
    const QVariantMap unknown = place(0, "Nowhere", 999999, 49, 50, 10);
    const QVariantMap serverError = place(std::nullopt, "Paris", 1, 33, 48.85, 2.35);
    const QVariantMap brokenBody = place(std::nullopt, "London", 1, 44, 51.5, -0.12);
    const QVariantMap cutShort = place(std::nullopt, "Wien", 1, 43, 48.2, 16.37);
    fault(33, "500");
    fault(44, "malformed");
    fault(43, "cut");
    // The start had just Hamburg, which has a uid, so no repair of its own disturbs this count.
    // The list under test is set afterwards.
    const size_t before = lookups();
    store->set_favorites(list({found, unknown, serverError, hamburg, brokenBody, cutShort}));
    clean(*store);

    QVariantMap repaired = found;
    // Berlin is found and gets the service's uid in its old place. Nowhere is answered without a
    // match and is dropped. The three countries with faults give no usable answer, so their
    // favourites stay unchanged.
    repaired["uid"] = 4900001;
    const QVariantList expected = list({repaired, serverError, hamburg, brokenBody, cutShort});
    EXPECT_EQ(store->_favorites(), expected);
    EXPECT_EQ(store->favorites(), expected);
    EXPECT_EQ(mirror->objectForKey("favorites"), QVariant(expected));
    // The repair can finish before the last request is logged, so the count is waited for. Five
    // are expected because uid 0 counts as missing; the short run afterwards would reveal a sixth.
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return lookups() - before >= 5; }, 10));
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(lookups() - before, 5u) << "the favourite with a uid is not asked for";
}

TEST_F(CleanFavoritesTest, AServerThatIsDownLosesNoFavorite) {
    mainEndpoint = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    writeFavorites(list({hamburg}));
    auto store = start();
    const QVariantMap unrepaired = place(std::nullopt, "Berlin", 1, 49, 52.52, 13.41);
    store->set_favorites(list({unrepaired, hamburg}));
    clean(*store);
    EXPECT_EQ(store->_favorites(), list({unrepaired, hamburg}));
    EXPECT_EQ(store->favorites(), list({unrepaired, hamburg}));
}

// A server that does not answer holds the repair only up to its limit as a whole, not 20 s
// for each look-up: then every favourite is kept as it was.
TEST_F(CleanFavoritesTest, ARepairEndsWithinItsLimit) {
    fault(43, "slow:60");
    writeFavorites(list({hamburg}));
    auto env = environment();
    env.repairTimeoutSeconds = 0.5;
    auto store = start(env);
    QVariantList waiting;
    for (int city = 1; city <= 3; ++city)
        waiting.append(
            place(std::nullopt, QStringLiteral("Wien %1").arg(city), city, 43, 48.2, 16.37));
    store->set_favorites(waiting);
    bool done = false;
    store->cleanFavorites([&] { done = true; });
    // The 15 s allowed are less than the 20 s of a single look-up, so a repair that waited for
    // even one of the three to time out would fail here.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return done; }, 15));
    EXPECT_EQ(store->_favorites(), waiting);
}

TEST_F(CleanFavoritesTest, OnlyNumbersGoIntoTheQuery) {
    writeFavorites(list({hamburg}));
    auto store = start();
    QVariantMap textual = place(std::nullopt, "Textual", 0, 0, 50, 10);
    // The number at the start of the text is used and the rest is dropped: "49&x=1" gives 49 and "
    // 999999#frag" gives 999999, so the request reads cid=49x999999 and the extra characters
    // cannot add to the query.
    textual["country"] = "49&x=1";
    textual["city"] = " 999999#frag";
    QVariantMap noNumbers = place(std::nullopt, "Listed", 0, 0, 51, 11);
    // A list is not a number, so this favourite cannot be looked up. Without an answer about it
    // there is no ground to remove it, and it stays.
    noNumbers["country"] = QVariantList{49};
    const size_t before = lookups();
    store->set_favorites(list({textual, noNumbers}));
    clean(*store);
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            return standin->log().find("GET //ombrelo/SearchFeed.php?cid=49x999999 200") !=
                   std::string::npos;
        },
        10));
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(lookups() - before, 1u) << "a favourite without numbers is not looked up";
    EXPECT_EQ(store->_favorites(), list({noNumbers})) << "the answer named no such place";
}

TEST_F(CleanFavoritesTest, StartRepairsAndACallOffTheMainThreadAppliesOnIt) {
    const QVariantMap unrepaired = place(std::nullopt, "Berlin", 1, 49, 52.52, 13.41);
    writeFavorites(list({unrepaired}));
    auto store = start();
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return store->_favorites().value(0).toMap().value("uid") == QVariant(4900001); }, 30))
        << "loading the settings starts the repair";

    // Puts the entry without a uid back, so that the second repair has something to do and its
    // result cannot be mistaken for that of the first.
    store->set_favorites(list({unrepaired}));
    std::atomic<bool> done{false}, onMain{false};
    std::thread([&] {
        store->cleanFavorites([&] {
            onMain = platform::isMainThread();
            done = true;
        });
    }).join();
    // The calling thread has already ended. The completion comes from the main loop, which this
    // wait runs, and so it must see the main thread.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return done.load(); }, 30));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(store->_favorites().value(0).toMap().value("uid"), QVariant(4900001));
}

TEST_F(CleanFavoritesTest, NothingToRepairCompletesAtOnce) {
    writeFavorites(list({berlin, hamburg}));
    auto store = start();
    const size_t before = lookups();
    bool done = false;
    store->cleanFavorites([&] { done = true; });
    // Checked without running the main loop, so the completion has to be called before
    // cleanFavorites() returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(lookups(), before);
}
