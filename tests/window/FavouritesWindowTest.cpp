// The favourites and place search screens on a display, used as a user would: the pointer and
// the keyboard through the X server (xdotool), against the stand-in service's real place list
// and weather. Screenshots of each step go to the test output folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "app/delegate/AppWiring.h"
#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/GlobeView.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/Presenter.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "model/LocationStore.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "screens/favourites/FavoriteCell.h"
#include "screens/favourites/FavoritesServices.h"
#include "screens/favourites/HVFavoritesViewController.h"
#include "screens/search/SearchPluginController.h"
#include "screens/search/SearchResultCell.h"
#include "services/WeatherService.h"
#include "tests/model/DataStoreTestSupport.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

using screens::FavoriteCell;
using screens::HVFavoritesViewController;
using screens::SearchPluginController;

using windowtest::centreOf;
using windowtest::clickAt;
using windowtest::xdotool;

class FavouritesOnADisplay : public modeltest::DataStoreHome {
protected:
    void SetUp() override {
        // Comes first because Qt needs its application object before a widget or window can be
        // made.
        windowtest::application();
        DataStoreHome::SetUp();
        // The app's own resources (images, symbols, texts, the empty seed settings).
        platform::paths::setResourcesDirectory(modeltest::sourceResources());
        standin = std::make_unique<testsupport::StandinProcess>();
        mainEndpoint = standin->base();
        weather = services::WeatherService::create(path("Documents/CDpluvi.sqlite"));
        places = std::make_unique<model::LocationStore>(path("Documents/CDLocation.sqlite"));
        QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    }
    // The order follows who uses whom: the presenter holds a raw pointer to the host, and the
    // globe inside the host reads the store through callbacks. The short run of the main loop lets
    // work already queued finish before the base class takes the home down.
    void TearDown() override {
        // The environment belongs to the whole process, so a value left by the globe test would
        // reach the tests that run after it.
        qunsetenv("NUBI_MAP_SERVICE_URL");
        presenter.reset();
        host.reset();
        store.reset();
        platform::runMainLoopFor(0.05);
        DataStoreHome::TearDown();
    }

    // The app state over the test's home, asking the stand-in; the weather store asks it too.
    void startApp() {
        // Made here and not in SetUp, since the idiom is the test's choice and the factories, the
        // host's size and the presenter all depend on it.
        traits = std::make_unique<app::DeviceTraits>(idiom);
        store = model::DataStore::create(environment());
        weather->setServiceDelegate(store);
        favorites = std::make_unique<screens::DataStoreFavorites>(store);
        observations = std::make_unique<screens::WeatherServiceObservations>(weather);
        const std::string base = standin->base();
        storyboard = std::make_unique<app::Storyboard>();
        // The factory runs when the storyboard is asked for the identifier, not now. What it hands
        // over are raw pointers to fixture members and callbacks through `this`, so these members
        // must stay alive as long as a controller made here.
        storyboard->registerViewController(SearchPluginController::kIdentifier, [this, base] {
            SearchPluginController::Environment environment;
            environment.isPhone = [this] { return traits->isPhone(); };
            environment.store = places.get();
            environment.endpoint = {[base](model::ServiceClient&) { return base; }, "/ombrelo"};
            environment.addFavorite = [this](const QVariantMap& entry) {
                store->addFavorite(entry);
            };
            return std::make_unique<SearchPluginController>(std::move(environment));
        });
        storyboard->registerViewController(HVFavoritesViewController::kIdentifier, [this, base] {
            HVFavoritesViewController::Environment environment;
            environment.storyboard = storyboard.get();
            environment.isPhone = [this] { return traits->isPhone(); };
            environment.favorites = favorites.get();
            environment.weather = observations.get();
            // Fixed to true, so the screen's behaviour does not depend on the network state of the
            // test machine.
            environment.isReachable = [] { return true; };
            environment.mainService = {[base](model::ServiceClient&) { return base; }, "/ombrelo"};
            // This service has its path in the base address and "/" as its own path, unlike the
            // main service, whose base is bare and whose path is "/ombrelo".
            environment.locationService = {
                [base](model::ServiceClient&) { return base + "/locations"; }, "/"};
            // No link counts as openable and opening one does nothing, so a stray click cannot
            // start another program over the window under test.
            environment.canOpenURL = [](const QUrl&) { return false; };
            environment.openURL = [](const QUrl&) {};
            return std::make_unique<HVFavoritesViewController>(std::move(environment));
        });

        host = std::make_unique<QWidget>();
        host->setWindowTitle(QStringLiteral("favourites"));
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, QColor(10, 30, 60));  // where the globe would be
        host->setPalette(palette);
        host->setAutoFillBackground(true);
        // A fixed size keeps the layout, and with it the click positions and screenshots, the same
        // from run to run.
        host->setFixedSize(traits->isPhone() ? QSize(414, 736) : QSize(1024, 768));
        if (withGlobe) {
            // The globe under the screens, as the root holds it, with its labels and flights.
            qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin->base()));
            // The host is the parent and owns the globe; `globe` is a plain pointer that is valid
            // until the host is reset. The service address is put in the environment before the
            // globe exists, so it is there whenever the globe's streaming reads it.
            globe = new app::GlobeView(*defaults, host.get());
            globe->setStreamingFactory(app::makeStreamingService);
            globe->setGeometry(host->rect());
            // This local hides the fixture's `places`, which is the location store. The callbacks
            // read the data store at the time of the call, so favourites added later are seen too.
            app::GlobePickers::Places places;
            places.favorites = [this] { return store->favorites(); };
            places.cityObject = [this] { return store->cityObject(); };
            globe->mapViewController().pickers().setPlaces(std::move(places));
        }
        host->move(0, 0);
        host->show();
        // A failed ASSERT leaves only the function it stands in. The caller goes on, which is why
        // the tests check HasFatalFailure() right after startApp and the other helpers.
        ASSERT_TRUE(QTest_waitExposed());
        presenter = std::make_unique<app::Presenter>(host.get(), *traits);
        presenter->present(storyboard->instantiateViewControllerWithIdentifier(
                               HVFavoritesViewController::kIdentifier),
                           QRect(10, 10, 40, 40), 15);
        // The presenter keeps the controller; `screen` merely points to it and is null if the
        // presented controller is of another type.
        screen = qobject_cast<HVFavoritesViewController*>(presenter->presentedViewController());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return screen->isVisible(); }, 10));
        // Typed keys go to the window that has the focus. Activating asks the window manager;
        // where that fails, for instance on a bare X server without one, the focus is set
        // directly.
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(host->winId())}) ||
                    xdotool({"windowfocus", "--sync", QString::number(host->winId())}));
    }
    bool QTest_waitExposed() {
        // windowHandle() is null until the native window has been made, hence the check before
        // isExposed(). The result is false when 10 s pass without exposure.
        return platform::runMainLoopUntil(
            [&] { return host->windowHandle() && host->windowHandle()->isExposed(); }, 10);
    }

    // Restarts: the settings are saved as the app saves them on going to the background, and a
    // new app state reads them.
    void restartApp() {
        app::NubiglobeAppDelegate::Environment env;
        env.defaults = defaults.get();
        env.prepareLocationForBackground = [] {};
        {
            // The inner scope ends the delegate before the store is reset below, as its callback
            // refers to that store.
            app::NubiglobeAppDelegate delegate(std::move(env));
            delegate.applicationDidFinishLaunchingWithOptions(
                [&] { return app::appStateFor(store); });
            delegate.applicationDidEnterBackground();
            // Saving goes on after the call returns. The background task's number falls back to 0
            // when it ends, and dropping the store before that could lose the settings the new
            // state is to read.
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate.bgTask() == 0; }, 20));
        }
        screen = nullptr;
        presenter.reset();
        host.reset();
        favorites.reset();
        store.reset();
        platform::runMainLoopFor(0.05);
        startApp();
    }

    void snapshot(const char* name) {
        platform::runMainLoopFor(0.3);  // animations settle
        // Grabbed from the screen by window id, so the picture shows what the X server displays
        // and not a fresh rendering of the widgets.
        const QImage shot = host->screen()->grabWindow(host->winId()).toImage();
        const QString file = QStringLiteral(NUBI_TEST_OUTPUT_DIR "/favourites-%1.png").arg(name);
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }

    // Section 3 of the table holds the favourites. The result is null when there is no such cell
    // or it is of another type, so callers that poll test it first.
    FavoriteCell* row(int index) const {
        return qobject_cast<FavoriteCell*>(screen->tableView()->cellForRowAtIndexPath({3, index}));
    }
    QStringList rowNames() const {
        QStringList names;
        for (int i = 0; i < screen->tableView()->numberOfRowsInSection(3); ++i) {
            const auto* cell =
                qobject_cast<FavoriteCell*>(screen->tableView()->cellForRowAtIndexPath({3, i}));
            // A row without a usable cell still gives an entry, so the list's size equals the
            // number of rows and tests can wait on it.
            names << (cell ? cell->cityLabel()->text() : QStringLiteral("?"));
        }
        return names;
    }
    // The row of the search results named `name`, once the results show it.
    screens::SearchResultCell* resultNamed(const QString& name) {
        // Looks through section 0 afresh at each poll, as the results arrive while the loop runs.
        // With several rows of the same name the last one wins. After 20 s without a match the
        // result is null, which the callers check.
        screens::SearchResultCell* found = nullptr;
        platform::runMainLoopUntil(
            [&] {
                screens::TableView* results = screen->searchDisplay()->searchResultsTableView();
                for (int i = 0; i < results->numberOfRowsInSection(0); ++i) {
                    auto* cell = qobject_cast<screens::SearchResultCell*>(
                        results->cellForRowAtIndexPath({0, i}));
                    if (cell && cell->textLabel()->text() == name) found = cell;
                }
                return found != nullptr;
            },
            20);
        return found;
    }
    // Opens the search with the add button and types `text` into it.
    void typeInSearch(const QString& text) {
        ASSERT_TRUE(clickAt(centreOf(screen->addButton())));
        // The keys must wait for the focus: typed earlier, they would go to whatever had it before
        // the search field.
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return screen->searchBar()->textField()->hasFocus(); }, 10));
        ASSERT_TRUE(xdotool({"type", "--delay", "60", text}));
    }
    // Types `text` into the search and picks the result `name` (a phone's pick adds it).
    void addFavourite(const QString& text, const QString& name) {
        typeInSearch(text);
        ASSERT_FALSE(HasFatalFailure());
        screens::SearchResultCell* result = resultNamed(name);
        ASSERT_NE(result, nullptr) << "typed " << text.toStdString() << ": " << standin->log();
        ASSERT_TRUE(clickAt(centreOf(result)));
        // Waits for the name alone, so this works for a place not yet in the list. For a second
        // "Berlin" it would be true at once, which is why the first test waits for the row count
        // instead.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowNames().contains(name); }, 10));
    }

    std::unique_ptr<testsupport::StandinProcess> standin;
    std::shared_ptr<services::WeatherService> weather;
    std::unique_ptr<model::LocationStore> places;
    std::shared_ptr<model::DataStore> store;
    std::unique_ptr<screens::DataStoreFavorites> favorites;
    std::unique_ptr<screens::WeatherServiceObservations> observations;
    std::unique_ptr<app::Storyboard> storyboard;
    // Read by startApp; a change after it has no effect until the next start.
    app::DeviceIdiom idiom = app::DeviceIdiom::Phone;
    std::unique_ptr<app::DeviceTraits> traits;
    bool withGlobe = false;
    std::unique_ptr<QWidget> host;
    // Stays null unless withGlobe was set before startApp.
    app::GlobeView* globe = nullptr;
    std::unique_ptr<app::Presenter> presenter;
    HVFavoritesViewController* screen = nullptr;
};

TEST_F(FavouritesOnADisplay, TypingFindsPlacesThatBecomeFavouritesWithTheirWeather) {
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    // On the first run the current place (the default one) is the one favourite.
    ASSERT_EQ(rowNames(), QStringList{"Berlin"});
    ASSERT_EQ(store->favorites().size(), 1);

    // "Ber" goes to the stand-in's place list.
    typeInSearch("Ber");
    ASSERT_FALSE(HasFatalFailure());
    screens::SearchResultCell* berlin = resultNamed(QStringLiteral("Berlin"));
    ASSERT_NE(berlin, nullptr) << standin->log();
    EXPECT_EQ(berlin->detailTextLabel()->text(), QStringLiteral("Germany"));
    EXPECT_TRUE(standin->waitForLog("SearchFeed.php?search=Ber")) << standin->log();
    snapshot("1-search-ber");

    // Picked on a phone: a favourite (the place list's Berlin, another id than the default
    // place's), whose temperature shows once its observation is merged.
    ASSERT_TRUE(clickAt(centreOf(berlin)));
    // The name is no help here, as "Berlin" is already in the list; the second row is what shows
    // that the pick was added.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowNames().size() == 2; }, 10));
    EXPECT_EQ(rowNames(), (QStringList{"Berlin", "Berlin"}));
    EXPECT_FALSE(screen->searchDisplay()->isActive());
    // New favourites go to the end: index 0 is the default place and index 1 the one just picked.
    const QVariantMap added = store->favorites().at(1).toMap();
    EXPECT_EQ(added.value("favorite"), QVariant(1));
    // Built from the stored favourite's own uid, so the log check below proves that the weather
    // was asked for this Berlin and not just for the default one.
    const std::string observationRequest =
        "ObsFeed.php?lid=" + added.value("uid").toString().toStdString();
    // The row is looked up anew at each poll, because the table may replace its cells when the
    // weather comes in.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return row(1) && !row(1)->ttLabel()->text().isEmpty(); }, 30))
        << standin->log();
    EXPECT_TRUE(row(1)->ttLabel()->text().contains(QStringLiteral("°"))) << "a temperature";
    EXPECT_TRUE(standin->waitForLog(observationRequest)) << standin->log();
    EXPECT_FALSE(row(1)->symbolView()->pixmap().isNull());
    snapshot("2-berlin-added");
}

TEST_F(FavouritesOnADisplay, DeletedAndMovedRowsStaySoAfterARestart) {
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    // The first pair is spelled out so that the list's type can be deduced; the second is then
    // converted to it. The order matters, as the rows are expected in the order of adding.
    for (const auto& [text, name] : {std::pair{"Ham", "Hamburg"}, {"Par", "Paris"}}) {
        addFavourite(QString::fromLatin1(text), QString::fromLatin1(name));
        ASSERT_FALSE(HasFatalFailure()) << name;
    }
    ASSERT_EQ(rowNames(), (QStringList{"Berlin", "Hamburg", "Paris"}));
    snapshot("3-three-favourites");

    // Edit: delete Hamburg, then drag Paris to the top.
    screens::TableView* table = screen->tableView();
    ASSERT_TRUE(clickAt(centreOf(screen->editButton())));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return table->isEditing(); }, 5));
    // The first click merely offers the deletion; the row goes when the confirmation that appears
    // is clicked. {3, 1} is Hamburg, the second of three rows.
    ASSERT_TRUE(clickAt(centreOf(table->deleteControlForRow({3, 1}))));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return table->deleteConfirmationForRow({3, 1}) != nullptr;
        },
        5));
    snapshot("4-delete-offered");
    ASSERT_TRUE(clickAt(centreOf(table->deleteConfirmationForRow({3, 1}))));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowNames().size() == 2; }, 5));
    EXPECT_EQ(rowNames(), (QStringList{"Berlin", "Paris"}));

    // With Hamburg gone, Paris has moved up to row 1, so one row height upwards takes it to the
    // top.
    const QPoint grip = centreOf(table->reorderControlForRow({3, 1}));
    const QPoint top = grip - QPoint(0, HVFavoritesViewController::kRowHeight);
    // The button stays pressed in the X server after this xdotool run has ended, so the moves
    // below, which are separate runs, make up one drag until the mouseup.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(grip.x()),
                         QString::number(grip.y()), "mousedown", "1"}));
    for (int step = 1; step <= 4; ++step) {
        // Four quarter steps, so the table sees the pointer travel as in a real drag. Multiplying
        // before dividing keeps rounding from adding up: a row height of 50 would give offsets of
        // 12, 25, 37 and 50, the last a full row.
        const QPoint at = grip - QPoint(0, step * HVFavoritesViewController::kRowHeight / 4);
        ASSERT_TRUE(
            xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return rowNames() == QStringList{"Paris", "Berlin"};
        },
        5))
        << rowNames().join(',').toStdString() << " to " << top.y();
    ASSERT_TRUE(clickAt(centreOf(screen->editButton())));
    snapshot("5-edited");

    restartApp();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(rowNames(), (QStringList{"Paris", "Berlin"}));
    const QVariantList saved = store->favorites();
    // Fatal on a mismatch, because the next line reads the first element.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toMap().value("name"), QStringLiteral("Paris"));
    snapshot("6-after-restart");
}

TEST_F(FavouritesOnADisplay,
       OnATabletAPickTurnsTheGlobeToThePlaceAndTheAddButtonMakesTheFavourite) {
    idiom = app::DeviceIdiom::Tablet;
    withGlobe = true;
    // Listening starts before the app does, so the pick's notification cannot be missed.
    modeltest::NotificationRecorder shown(screens::kHVFavoriteWasSelectInSearch, nullptr);
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(presenter->popover(), nullptr) << "a popover on a tablet";
    app::MapViewController& map = globe->mapViewController();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return globe->showsWeather(); }, 30))
        << standin->log();

    typeInSearch("Vie");
    ASSERT_FALSE(HasFatalFailure());
    screens::SearchResultCell* vienna = resultNamed(QStringLiteral("Vienna"));
    // Taken before the null check, so there is a picture to look at even when Vienna was not
    // found.
    snapshot("7-tablet-search");
    ASSERT_NE(vienna, nullptr) << standin->log();

    // A click on the row, not its (+): the globe turns to the place and marks it.
    ASSERT_TRUE(clickAt(centreOf(vienna->textLabel())));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !shown.seen.empty(); }, 5));
    const auto place = shown.seen[0].userInfo.value("location").value<model::LocationResult>();
    EXPECT_EQ(place.name(), QStringLiteral("Vienna"));
    EXPECT_TRUE(screen->searchDisplay()->isActive()) << "the search stays open";
    // True once the centre of the view is within one degree of the place in both directions. For a
    // place at longitude 16.4, a centre from just over 15.4 to just under 17.4 will do. It is
    // polled, since the globe takes time to turn.
    const auto nearVienna = [&] {
        const app::ViewRect view = map.camera().viewRectGeoCoords();
        return std::abs(view.centerX() - *place.longitude()) < 1.0 &&
               std::abs(view.centerY() - *place.latitude()) < 1.0;
    };
    ASSERT_TRUE(platform::runMainLoopUntil(nearVienna, 30))
        << map.camera().viewRectGeoCoords().centerX() << ", "
        << map.camera().viewRectGeoCoords().centerY();
    // The globe's own frame (a grab of the window leaves out what GL draws).
    EXPECT_TRUE(globe->grabFramebuffer().save(
        QStringLiteral(NUBI_TEST_OUTPUT_DIR "/favourites-7b-tablet-globe-at-pick.png")));
    // Still the default place alone: on a tablet the pick shows the place without adding it. The
    // (+) clicked next does that, and it closes the search as well.
    EXPECT_EQ(store->favorites().size(), 1);

    ASSERT_TRUE(clickAt(centreOf(vienna->accessoryView())));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowNames().contains("Vienna"); }, 10));
    EXPECT_FALSE(screen->searchDisplay()->isActive());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return row(1) && !row(1)->ttLabel()->text().isEmpty(); }, 30));
    snapshot("8-tablet-added");
}

// A server that ignores the limit answers every name search with 15,444 places, just under the
// answer's cap: the results show the 20 the search asked for, at once, the local store keeps
// those alone, and Cancel closes the search at once.
TEST_F(FavouritesOnADisplay, ALongAnswerShowsThePlacesTheSearchAskedFor) {
    standin = std::make_unique<testsupport::StandinProcess>(
        std::vector<std::string>{"--long-search", "15444"});
    mainEndpoint = standin->base();
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    // The answer's places in its order, as the stand-in sends them.
    const platform::HttpResult sent =
        platform::httpGet(standin->url("/ombrelo/SearchFeed.php?search=Sam&limit=20"));
    ASSERT_TRUE(sent.ok());
    std::vector<int> uids;
    // The raw string needs the delimiter `re` because the pattern contains a parenthesis followed
    // by a quote, which would end a plain raw string early.
    static const QRegularExpression id(QStringLiteral(R"re(<city id="(\d+)")re"));
    for (auto it = id.globalMatch(QString::fromStdString(sent.response.body)); it.hasNext();)
        uids.push_back(it.next().captured(1).toInt());
    ASSERT_EQ(uids.size(), 15444u);

    typeInSearch("Sam");
    ASSERT_FALSE(HasFatalFailure());
    screens::SearchResultCell* first = resultNamed(QStringLiteral("Ho"));
    ASSERT_NE(first, nullptr) << standin->log();
    snapshot("9-long-answer");
    screens::TableView* results = screen->searchDisplay()->searchResultsTableView();
    // Section 0 has the 20 places and section 1 exists but is empty.
    EXPECT_EQ(results->numberOfSections(), 2);
    EXPECT_EQ(results->numberOfRowsInSection(0), 20);
    EXPECT_EQ(results->numberOfRowsInSection(1), 0);
    // The boundary on both sides: indexes 0 and 19 are the first and the twentieth place and are
    // kept, index 20 is the twenty-first and is not.
    EXPECT_TRUE(places->locationForID(uids[0]).has_value());
    EXPECT_TRUE(places->locationForID(uids[19]).has_value());
    EXPECT_FALSE(places->locationForID(uids[20]).has_value()) << "read past, not kept";
    EXPECT_FALSE(places->locationForID(uids.back()).has_value());

    // Cancel: the search closes and the favourites show again.
    ASSERT_TRUE(clickAt(centreOf(screen->searchDisplay()->searchBar()->cancelButton())));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !screen->searchDisplay()->isActive(); }, 10));
    // Cancelling adds nothing; the default place is still the one favourite.
    EXPECT_EQ(rowNames(), QStringList{"Berlin"});
}

}  // namespace
