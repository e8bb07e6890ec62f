#pragma once
// What the application's life cycle asks of the app-wide state (DataStore): its version, the
// favourites and the current location to save, their repair, the settings file's path and the
// housekeeping on entering the background. An interface so that the life cycle is tested
// against a state the test controls.
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <string>

#include "model/LocationResult.h"

namespace app {

class AppState {
public:
    virtual ~AppState() = default;

    // The app's build version ("CFBundleVersion").
    virtual QString version() const = 0;
    // The favourites as location dictionaries in display order (empty when there are none).
    virtual QVariantList favorites() const = 0;
    // The current location, or null.
    virtual std::shared_ptr<model::LocationResult> cityObject() const = 0;
    // Repairs favourites without a location id; `completion` runs on the main thread once the
    // favourites are final.
    virtual void cleanFavorites(std::function<void()> completion) = 0;
    // The settings file, Documents/"settings.plist".
    virtual std::string writablePath() const = 0;
    // Deletes old rows of the local database (on the calling thread).
    virtual void cleanupDatabase() = 0;
    // Purges old cached files and the map-product cache (on the calling thread).
    virtual void cleanupFileSystem() = 0;
};

}  // namespace app
