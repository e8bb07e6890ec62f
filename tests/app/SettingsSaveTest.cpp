#include <gtest/gtest.h>

#include "app/delegate/AppWiring.h"
#include "app/delegate/NubiglobeAppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/DataStoreTestSupport.h"

namespace {

using model::LocationResult;
using modeltest::place;

// The app's one writer of the settings file, saving a real store: the displayed favourites and
// the current place when it is valid (else the default one), never the old units.
class SettingsSave : public modeltest::DataStoreHome {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        DataStoreHome::SetUp();
    }

    QVariantMap save(const std::shared_ptr<model::DataStore>& store) {
        app::NubiglobeAppDelegate::Environment env;
        env.defaults = defaults.get();
        env.prepareLocationForBackground = [] {};
        app::NubiglobeAppDelegate delegate(std::move(env));
        delegate.applicationDidFinishLaunchingWithOptions([&] { return app::appStateFor(store); });
        delegate.applicationDidEnterBackground();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return delegate.bgTask() == 0; }, 10));
        EXPECT_TRUE(delegate.lastSettingsWrite() && delegate.lastSettingsWrite()->ok());
        auto written = platform::PropertyList::readFile(documentsSettings());
        EXPECT_TRUE(written.ok());
        return written.ok() ? written->toMap() : QVariantMap();
    }

    const QVariantMap berlin = place(2950159, "Berlin", 10115, 49, 52.52, 13.41);
    const QVariantMap hamburg = place(2911298, "Hamburg", 20095, 49, 53.55, 9.99);
    const QVariantMap aachen = place(3247449, "Aachen", 52062, 49, 50.78, 6.08);
};

TEST_F(SettingsSave, TheDelegateWritesTheStoresDisplayedFavouritesAndItsPlace) {
    writeSettings({{"favorites", QVariantList{hamburg, berlin, aachen}},
                   {"lastCity", hamburg},
                   {"units", QVariantMap{{"temperature", 1}}}});
    defaults->setInteger(1, "favSorted");  // by name: the displayed order differs
    auto store = start();
    store->sortFavorites();
    const QVariantList shown = store->favorites();
    ASSERT_NE(shown, store->_favorites());

    QVariantMap file = save(store);
    EXPECT_EQ(file.keys(), (QStringList{"favorites", "lastCity"})) << "no units";
    EXPECT_EQ(file.value("favorites").toList(), shown);
    EXPECT_EQ(file.value("lastCity"), QVariant(LocationResult(hamburg).asDict()));

    // A current place without a name is saved as the default one.
    auto nameless = std::make_shared<LocationResult>(berlin);
    nameless->setName(std::nullopt);
    store->setCityObject(nameless);
    file = save(store);
    EXPECT_EQ(file.value("lastCity"), QVariant(LocationResult::defaultSearchResult().asDict()));
}

}  // namespace
