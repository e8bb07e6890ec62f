/*
 * Drives the favourites screen as a user would, with synthetic mouse and key events sent to its
 * widgets, and checks the result both in the table and in a fake store. The fixture owns the fakes
 * and hands pointers to them to the screen through an Environment, so a test changes fixture
 * fields first and then calls makeScreen(). Store changes come back to the screen as notifications
 * on the fixture's own centre, and the place search is answered by hand through searchPlugin().
 * Timers run on a manual clock and the date is fixed, which keeps the expected texts and the
 * disappearing notice independent of real time.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>

#include "app/root/Storyboard.h"
#include "model/HVLocationManager.h"
#include "model/LocationStore.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/favourites/FavoriteCell.h"
#include "screens/favourites/HVFavoritesViewController.h"
#include "screens/search/HVButton.h"
#include "screens/search/SearchPluginController.h"
#include "screens/search/SearchResultCell.h"
#include "services/HVAlertService.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/FavouritesTestSupport.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace favouritestest;
using screens::FavoriteCell;
using screens::HVFavoritesViewController;
using screens::SearchPluginController;

// Noon UTC on a summer day: Berlin is then at UTC+2, so a clock for that zone has to read 14:00.
const QDateTime kScreenNow(QDate(2013, 6, 1), QTime(12, 0), Qt::UTC);

// Sends a press and a release straight to the widget, so the handlers have run when this returns.
// A null widget fails the ASSERT, but that only leaves this helper; the calling test goes on,
// which is why tests assert on pointers they use again.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The release names the left button as the one that changed, while the set of buttons still
    // held is already empty.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Sends one key press per character. The key code is 0, so a field has to take the character from
// the event's text.
void type(QWidget* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// The favourites screen over fakes, with the search screen from a storyboard of its own.
class FavouritesScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because a QWidget cannot be created before the application object exists.
        screenstest::widgetsApp();
        useCelsius();
        // Assigned directly, without a notification, since no screen exists yet to hear one.
        store.list = {place(101, "Berlin"), place(102, "Hamburg"), place(103, "Munich")};
        // Only Berlin gets an observation; Hamburg and Munich stand for places the weather store
        // knows nothing about.
        weather.stored[101] = observation(20);
        // The factory runs when the storyboard is asked for the search screen, and it reads the
        // fixture's members at that time through `this`.
        storyboard.registerViewController(SearchPluginController::kIdentifier, [this] {
            SearchPluginController::Environment environment;
            environment.strings = screenstest::appStrings();
            environment.isPhone = [this] { return phone; };
            environment.store = &places;
            environment.client = &client;
            // An added place goes through the fake store, which appends it and posts the
            // notification the favourites screen reacts to.
            environment.addFavorite = [this](const QVariantMap& entry) { store.add(entry); };
            environment.locationManager = &locations;
            environment.center = &center;
            environment.alerts = &alerts;
            return std::make_unique<SearchPluginController>(std::move(environment));
        });
    }
    std::unique_ptr<HVFavoritesViewController> makeScreen() {
        HVFavoritesViewController::Environment environment;
        environment.strings = screenstest::appStrings();
        environment.storyboard = &storyboard;
        // Reads the field on each call, so `phone` has to be set before makeScreen() for the
        // layout to be built accordingly.
        environment.isPhone = [this] { return phone; };
        environment.favorites = &store;
        environment.weather = &weather;
        environment.isReachable = [] { return true; };
        environment.mainService.server = [](model::ServiceClient&) { return std::string(); };
        environment.locationService.server = [](model::ServiceClient&) { return std::string(); };
        // Copies the pointer as it is now. A test that wants another location manager sets
        // `manager` before it calls makeScreen().
        environment.locationManager = manager;
        // Delayed work goes to the manual clock and runs when a test advances it.
        environment.after = time.after();
        environment.center = &center;
        environment.alerts = &alerts;
        environment.canOpenURL = [](const QUrl&) { return false; };
        environment.openURL = [](const QUrl&) {};
        environment.clock = {&wallClock, {}};
        auto screen = std::make_unique<HVFavoritesViewController>(std::move(environment));
        screen->resize(320, 480);
        // Shown and given a turn of the event loop so that the table is laid out and has cells to
        // look up, and so that isVisible() means something for the children.
        screen->show();
        QApplication::processEvents();
        return screen;
    }
    // Favourites are in section 3. The result is null when the table has no cell there or the cell
    // is of another type, so check it before use.
    FavoriteCell* row(HVFavoritesViewController& screen, int index) {
        return qobject_cast<FavoriteCell*>(screen.tableView()->cellForRowAtIndexPath({3, index}));
    }

    // The order of the members matters: the directory exists before the database inside it is
    // opened and is removed after that is closed, and the centre precedes the store and location
    // manager that refer to it.
    QTemporaryDir dir;
    model::LocationStore places{dir.filePath("CDLocation.sqlite").toStdString()};
    platform::NotificationCenter center;
    FakeFavoritesStore store{center};
    FakeObservations weather;
    FakePlaceSearch client;
    FakeAlerts alerts;
    model::HVLocationManager locations{nullptr, [] { return kScreenNow; }, &center};
    // Points to the manager without a position source unless a test swaps it.
    model::HVLocationManager* manager = &locations;
    testsupport::ManualClock time;
    screenstest::FakeWallClock wallClock{kScreenNow};
    app::Storyboard storyboard;
    bool phone = false;
};

TEST_F(FavouritesScreen, RowsShowNameRegionTemperatureAndTheirPlacesTime) {
    // Set before the screen is built, because the expected texts, such as the time with PM, are
    // the English forms.
    const screenstest::ScopedDefaultLocale english(QLocale(QLocale::English));
    auto screen = makeScreen();
    EXPECT_EQ(screen->navigationItem().title, QStringLiteral("Favorites"));
    ASSERT_EQ(screen->tableView()->numberOfSections(), 4);
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(3), 3);
    FavoriteCell* berlin = row(*screen, 0);
    ASSERT_NE(berlin, nullptr);
    EXPECT_EQ(berlin->cityLabel()->text(), QStringLiteral("Berlin"));
    EXPECT_EQ(berlin->regionLabel()->text(), QStringLiteral("Germany"));
    EXPECT_EQ(berlin->ttLabel()->text(), QStringLiteral("20°C"));
    EXPECT_EQ(berlin->clock()->timeZone().id(), QByteArray("Europe/Berlin"));
    // 12:00 UTC plus two hours of summer time is 14:00, shown on the twelve-hour clock.
    EXPECT_EQ(berlin->clock()->reading().text, QStringLiteral("2:00 PM"));
    // Row 1 is Hamburg, uid 102. The fake has no entry for it and returns an empty list, so the
    // label stays empty.
    EXPECT_EQ(row(*screen, 1)->ttLabel()->text(), QString()) << "no observation stored";
}

TEST_F(FavouritesScreen, AReusedRowShowsNothingOfItsLastPlace) {
    auto screen = makeScreen();
    FavoriteCell* first = row(*screen, 0);
    ASSERT_NE(first, nullptr);
    // The row must hold a temperature and a symbol first, or finding them gone later would prove
    // nothing.
    ASSERT_FALSE(first->ttLabel()->text().isEmpty());
    ASSERT_FALSE(first->symbolView()->pixmap().isNull());

    // Uid 0 has no stored observation, so this place brings nothing that could overwrite what the
    // row showed for Berlin.
    QVariantMap nameless = place(0, "Nowhere");
    nameless.insert("province-name", "Brandenburg");
    store.list = {nameless};
    // The list was replaced behind the store's back, so the change is announced by hand to make
    // the screen read it again.
    center.postNotificationName(model::kHVFavoritesUpdated, nullptr);
    FavoriteCell* reused = row(*screen, 0);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->cityLabel()->text(), QStringLiteral("Nowhere"));
    // With a province present the region is province and country; Berlin's entry has no province
    // and shows the country alone.
    EXPECT_EQ(reused->regionLabel()->text(), QStringLiteral("Brandenburg, Germany"));
    EXPECT_EQ(reused->ttLabel()->text(), QString());
    EXPECT_TRUE(reused->symbolView()->pixmap().isNull());
    EXPECT_EQ(reused->obs(), nullptr);
}

TEST_F(FavouritesScreen, EditingDeletesThroughTheConfirmationAndMovesByTheGrip) {
    auto screen = makeScreen();
    screens::TableView* table = screen->tableView();
    EXPECT_EQ(table->deleteControlForRow({3, 0}), nullptr);
    click(screen->editButton());
    ASSERT_TRUE(table->isEditing());
    EXPECT_FALSE(screen->addButton()->isEnabled());

    // The first click only brings up the confirmation. The store changes when that is clicked as
    // well.
    click(table->deleteControlForRow({3, 1}));
    QAbstractButton* confirm = table->deleteConfirmationForRow({3, 1});
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Delete"));
    click(confirm);
    // Row 1 was Hamburg, so Berlin and Munich remain and Munich moves up to row 1, where the drag
    // below picks it up.
    EXPECT_EQ(store.list, (QVariantList{place(101, "Berlin"), place(103, "Munich")}));
    EXPECT_EQ(table->numberOfRowsInSection(3), 2);

    // Drag Munich's grip above Berlin.
    QWidget* grip = table->reorderControlForRow({3, 1});
    ASSERT_NE(grip, nullptr);
    // Positions are relative to the grip. `buttons` is the set held once the event has happened:
    // left during press and move, none at release.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, grip->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &event);
    };
    const QPointF middle = QRectF(grip->rect()).center();
    send(QEvent::MouseButtonPress, middle, Qt::LeftButton);
    // One row height up from the middle of row 1 lies in row 0, so the store is asked to move
    // index 1 to 0 and [Berlin, Munich] becomes [Munich, Berlin].
    send(QEvent::MouseMove, middle - QPointF(0, HVFavoritesViewController::kRowHeight),
         Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle - QPointF(0, HVFavoritesViewController::kRowHeight),
         Qt::NoButton);
    EXPECT_EQ(store.list, (QVariantList{place(103, "Munich"), place(101, "Berlin")}));
    EXPECT_EQ(row(*screen, 0)->cityLabel()->text(), QStringLiteral("Munich"));

    click(screen->editButton());
    EXPECT_FALSE(table->isEditing());
    EXPECT_TRUE(screen->addButton()->isEnabled());
}

TEST_F(FavouritesScreen, TypingSearchesAndTheAddButtonMakesAFavourite) {
    auto screen = makeScreen();
    screens::SearchBar* bar = screen->searchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    click(screen->addButton());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(screen->searchDisplay()->isActive());
    EXPECT_EQ(bar->textField()->placeholderText(), QStringLiteral("Search for a City"));

    type(bar->textField(), "Ham");
    // The request does not have to come during the key events, so the main loop runs until one is
    // recorded, for 10 seconds at most.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !client.names.empty(); }, 10));
    // Three key presses lead to one request with the whole text, not to one each for "H", "Ha" and
    // "Ham".
    EXPECT_EQ(client.names, (std::vector<QString>{"Ham"}));
    services::GeoSearchResult answer;
    answer.cityNode = {result(201, "Hamm", 51.68, 7.82, 180000),
                       result(202, "Hameln", 52.1, 9.36, 57000)};
    answer.searchMethod = services::kLocationSearch;
    // The fake client only records names, so the answer is handed to the plugin as if the service
    // had replied.
    screen->searchPlugin()->searchReceivedForService(answer);

    screens::TableView* results = screen->searchDisplay()->searchResultsTableView();
    ASSERT_EQ(results->numberOfRowsInSection(0), 2);
    EXPECT_EQ(results->headerViewForSection(0)->text(), QStringLiteral("Cities"));
    auto* hameln = qobject_cast<screens::SearchResultCell*>(results->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(hameln, nullptr);
    EXPECT_EQ(hameln->textLabel()->text(), QStringLiteral("Hameln"));
    EXPECT_EQ(hameln->detailTextLabel()->text(), QStringLiteral("Germany"));

    // The accessory is the row's add button. It ends in store.add(), whose notification gives the
    // favourites table its fourth row, index 3.
    click(hameln->accessoryView());
    ASSERT_EQ(store.list.size(), 4);
    EXPECT_EQ(store.list.last().toMap().value("name"), QStringLiteral("Hameln"));
    EXPECT_FALSE(screen->searchDisplay()->isActive());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(3), 4);
    EXPECT_EQ(row(*screen, 3)->cityLabel()->text(), QStringLiteral("Hameln"));
}

TEST_F(FavouritesScreen, OnAPhoneTheBarHoldsSearchAndEditAndAPickAddsTheFavourite) {
    phone = true;
    auto screen = makeScreen();
    QWidget* items = screen->navigationItem().rightBarButtonItem;
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->isAncestorOf(screen->addButton()));
    EXPECT_TRUE(items->isAncestorOf(screen->editButton()));
    // A lower layout index is further to the left in a left-to-right row, so search comes before
    // edit.
    EXPECT_LT(items->layout()->indexOf(screen->addButton()),
              items->layout()->indexOf(screen->editButton()))
        << "edit at the right edge";

    // Opens the search without typing; the answer below is delivered although no request was made.
    screen->showSearch();
    services::GeoSearchResult answer;
    answer.cityNode = {result(301, "Kiel", 54.32, 10.13, 240000)};
    answer.searchMethod = services::kLocationSearch;
    screen->searchPlugin()->searchReceivedForService(answer);
    // On a phone the click goes to the row itself, not to an accessory button.
    click(screen->searchDisplay()->searchResultsTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_EQ(store.list.size(), 4);
    // result() sets no "favorite" key, so the 1 was put into the entry on its way from the picked
    // row to the store.
    EXPECT_EQ(store.list.last().toMap().value("favorite"), QVariant(1));
    EXPECT_FALSE(screen->searchDisplay()->isActive());
}

TEST_F(FavouritesScreen, ItMakesItsLocationLookupAndTheSharedAlertServiceWhoseReportsRefreshRows) {
    auto screen = makeScreen();
    ASSERT_NE(screen->locationService(), nullptr);
    EXPECT_EQ(screen->alertService(), services::HVAlertService::sharedManager());

    const std::weak_ptr<services::HVAlertServiceObserver> observer = screen->alertObserver();
    ASSERT_FALSE(observer.expired());
    // Building the screen already asked for each row's observation. Cleared so that only questions
    // caused by the report are counted.
    weather.asked.clear();
    // The locked pointer is a temporary that dies with this statement, so it does not keep the
    // observer alive past screen.reset() below.
    observer.lock()->alertsUpdated(
        {{}, std::make_shared<model::LocationResult>(result(102, "Hamburg"))});
    // One question, for uid 102: the report refreshes Hamburg's row and leaves the other two
    // alone.
    ASSERT_EQ(weather.asked.size(), 1u);
    EXPECT_EQ(weather.asked[0].uid, 102);

    screen.reset();
    EXPECT_TRUE(observer.expired()) << "a late report finds nobody";
}

TEST_F(FavouritesScreen, TheStoryboardMakesBothScreens) {
    // An empty storyboard, not the fixture's, which has the search screen registered by hand
    // already.
    app::Storyboard app;
    screens::registerScreens(app);
    EXPECT_TRUE(app.hasViewController(HVFavoritesViewController::kIdentifier));
    EXPECT_TRUE(app.hasViewController(SearchPluginController::kIdentifier));
}

}  // namespace

// Locate without a fix: the line over the tool bar says at once that it looks, and the button
// shows that it is busy; that no position came is said on the line, which takes no clicks and
// goes by itself. No dialog.
TEST_F(FavouritesScreen, LocateTellsWhatItDoesOnTheLineOverTheToolBar) {
    const screenstest::ScopedDefaultLocale english(QLocale(QLocale::English));
    // Takes the place of the app-wide presenter for the whole test, so a dialog that bypasses the
    // injected `alerts` would be caught too.
    InstalledAlerts platformAlerts;
    model::HVLocationManager quiet{std::make_unique<QuietSource>(), [] { return kScreenNow; },
                                   &center};
    // Set before makeScreen() copies it. `quiet` is declared outside the loop and so outlives both
    // screens.
    manager = &quiet;
    for (const bool phoneLayout : {false, true}) {
        SCOPED_TRACE(phoneLayout ? "phone" : "tablet");
        phone = phoneLayout;
        auto screen = makeScreen();
        QLabel* line = screen->locateStatus();
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->isVisible());
        EXPECT_TRUE(line->testAttribute(Qt::WA_TransparentForMouseEvents));
        click(screen->locateButton());
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), QStringLiteral("Locating…"));
        EXPECT_TRUE(screen->locateButton()->property("busy").toBool());

        // The source never answers, so the failure is reported straight to the manager, which
        // passes it on to the screen.
        quiet.locationManagerDidFailWithError(QGeoPositionInfoSource::UnknownSourceError);
        EXPECT_EQ(line->text(), QStringLiteral("You could not be located"));
        EXPECT_TRUE(line->isVisible());
        EXPECT_FALSE(screen->locateButton()->property("busy").toBool());
        // Moves the manual clock just past the notice's duration; nothing waits in real time.
        time.advance(app::RootLocate::kNoticeSeconds + 0.1);
        EXPECT_FALSE(line->isVisible());
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_TRUE(platformAlerts.shown.empty());
    }
}
