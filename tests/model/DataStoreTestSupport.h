#pragma once
// A DataStore in a temporary home: Documents, Caches and the user defaults in a fresh folder,
// the local database copied from the seed, an app bundle of the test's own (for the seed
// settings file) and a key-value store mirror file. Stores made by a test are drained and
// released before the home goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <memory>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/DataStore.h"
#include "model/PluviDB.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

namespace modeltest {

// Records the notifications of one name (from one object, or any when null).
struct NotificationRecorder {
    NotificationRecorder(const char* name, const void* object) {
        token = platform::NotificationCenter::defaultCenter().addObserver(
            name, object, [this](const platform::Notification& n) { seen.push_back(n); });
    }
    std::vector<platform::Notification> seen;
    platform::ObserverToken token;
};

// A location dictionary as the favourites hold them.
inline QVariantMap place(std::optional<int> uid, const QString& name, int city, int country,
                         double latitude, double longitude) {
    QVariantMap dict{{"name", name},
                     {"city", city},
                     {"country", country},
                     {"latitude", latitude},
                     {"longitude", longitude},
                     {"country-name", "Germany"},
                     {"timezone", "Europe/Berlin"}};
    if (uid) dict.insert("uid", *uid);
    return dict;
}

inline QLocale metricLocale() { return QLocale(QLocale::German, QLocale::Germany); }
inline QLocale nonMetricLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

class DataStoreHome : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        testsupport::ensureQtApp();
        // The database is made while the resources are the source tree's (its seed lives there).
        database = std::make_unique<model::PluviDB>(*defaults);
        ASSERT_NE(database->dbConnection(), nullptr);
        QDir().mkpath(QString::fromStdString(bundlePath()));
        platform::paths::setResourcesDirectory(bundlePath());
        mirror = std::make_shared<platform::UbiquitousKeyValueStore>(mirrorPath());
        mainEndpoint = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    }

    void TearDown() override {
        // Queued notifications and repairs of this test end here, not in the next one.
        platform::runMainLoopFor(0.02);
        stores.clear();
        mirror.reset();
        database.reset();
        TemporaryHome::TearDown();
    }

    std::string bundlePath() const { return path("Bundle"); }
    std::string mirrorPath() const { return path("KeyValueStore/mirror.plist"); }
    std::string documentsSettings() const { return path("Documents/settings.plist"); }

    model::DataStoreEnvironment environment(const QLocale& locale = metricLocale()) {
        model::DataStoreEnvironment env;
        env.defaults = defaults.get();
        env.keyValueStore = mirror;
        env.ubiquityIdentityToken = QStringLiteral("test-account");
        env.locale = locale;
        env.database = database.get();
        env.mainServiceEndpoint = mainEndpoint;
        env.alertServiceEndpoint = "http://alerts.invalid";
        return env;
    }

    std::shared_ptr<model::DataStore> start(model::DataStoreEnvironment env) {
        stores.push_back(model::DataStore::create(std::move(env)));
        return stores.back();
    }
    std::shared_ptr<model::DataStore> start() { return start(environment()); }

    static void writePlist(const std::string& file, const QVariantMap& contents) {
        QDir().mkpath(QString::fromStdString(std::filesystem::path(file).parent_path().string()));
        ASSERT_TRUE(
            platform::PropertyList::writeFile(file, contents, platform::PropertyListFormat::Xml));
    }
    void writeBundleSettings(const QVariantMap& contents) {
        writePlist(bundlePath() + "/settings.plist", contents);
    }
    void writeSettings(const QVariantMap& contents) { writePlist(documentsSettings(), contents); }

    // What another device sees in the mirror file.
    QVariant mirroredFavorites() const {
        platform::UbiquitousKeyValueStore other(mirrorPath());
        return other.objectForKey("favorites");
    }

    std::unique_ptr<model::PluviDB> database;
    std::shared_ptr<platform::UbiquitousKeyValueStore> mirror;
    std::vector<std::shared_ptr<model::DataStore>> stores;
    // Nothing listens there unless a test says otherwise.
    std::string mainEndpoint;
};

}  // namespace modeltest
