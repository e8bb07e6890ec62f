/*
 * Runs the favourites list's rules with fakes in place of the store, the weather, the table, the
 * alerts and the time, then reads back what the fakes recorded. The fixture builds the model at
 * the first call of `model()`, so a test prepares the store and picks the location manager before
 * that call. Store, location managers and model share one notification centre, and a test changes
 * the data behind the model's back and posts the announcement itself where it wants to control the
 * order. Delays pass only when the test advances the manual clock. The pending locate request is
 * asked of the class and not of an object, so it can outlast the model that made it.
 */
#include <gtest/gtest.h>

#include "model/HVLocationManager.h"
#include "platform/Dispatch.h"
#include "screens/favourites/FavoritesModel.h"
#include "services/HVAlertService.h"
#include "services/WeatherService.h"
#include "tests/screens/FavouritesTestSupport.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace favouritestest;
using screens::FavoritesModel;
using screens::IndexPath;
using screens::TableViewScrollPosition;

// Both location managers take this fixed moment as the present, so the age of a fix does not
// depend on when the tests run.
const QDateTime kNow(QDate(2013, 6, 1), QTime(12, 0), Qt::UTC);

// The fix is stamped 11:59:30, half a minute before the managers' noon, so it counts as a recent
// one. Latitude comes first here, while the model's position search takes longitude first.
QGeoPositionInfo fixAt(double latitude, double longitude) {
    return QGeoPositionInfo(QGeoCoordinate(latitude, longitude), kNow.addSecs(-30));
}

// The rules over fakes: three favourites, the first two on screen.
class FavoritesRules : public ::testing::Test {
protected:
    // The uids 101 to 103 are what merges, alerts and added favourites are matched by. With two
    // rows shown, Berlin and Hamburg are on screen and Munich is a favourite whose row is not,
    // which the refresh tests rely on.
    void SetUp() override {
        screenstest::widgetsApp();
        store.list = {place(101, "Berlin"), place(102, "Hamburg"), place(103, "Munich")};
        view.showRows(2);
    }

    // Builds the model once and returns the same one afterwards. Pointers such as `manager` are
    // copied at that moment, so a later change of them needs `model_.reset()` before the next
    // call. The flags `online`, `phone` and `siblingInstalled` are read through lambdas when the
    // model asks, so a test may flip them on a living model.
    FavoritesModel& model() {
        if (!model_) {
            FavoritesModel::Environment environment;
            environment.store = &store;
            environment.weather = &weather;
            environment.isReachable = [this] { return online; };
            // The pair keeps the order of the arguments: `first` is the longitude and `second` the
            // latitude.
            environment.startSearchForPosition = [this](float longitude, float latitude) {
                positionSearches.push_back({longitude, latitude});
            };
            environment.locationManager = manager;
            // The model's delays run on the manual clock, so a wait ends when a test calls
            // `time.advance` and no test has to sleep.
            environment.after = time.after();
            environment.center = &center;
            environment.alerts = &alerts;
            // The brackets mark a text that went through the lookup: "OK" comes back as "<OK>". A
            // text shown without them was never localised.
            environment.strings = [](const QString& key) {
                return QStringLiteral("<") + key + ">";
            };
            environment.didSelectFavorite = [this](const model::LocationResult& favorite) {
                picked.push_back(favorite);
            };
            environment.isPhone = [this] { return phone; };
            // The answer is the same for whatever URL is asked about; the test decides only
            // whether the other app is there.
            environment.canOpenURL = [this](const QUrl&) { return siblingInstalled; };
            environment.openURL = [this](const QUrl& url) { opened.push_back(url); };
            model_ = std::make_unique<FavoritesModel>(std::move(environment), view);
        }
        return *model_;
    }
    // Announces that new weather for one uid was stored. The sender is null, so the model has only
    // the uid in the user info to go by.
    void postMerge(int64_t uid) {
        center.postNotificationName(services::kHVPluviContentDidMergeNotification, nullptr,
                                    {{services::kWeatherUidKey, qint64(uid)}});
    }

    // Declared first because the store and both managers are given it when they are constructed;
    // it is also destroyed after them.
    platform::NotificationCenter center;
    FakeFavoritesStore store{center};
    FakeObservations weather;
    FakeFavoritesView view;
    FakeAlerts alerts;
    // It has no position source, so it gets a fix only when a test hands it one, and a locate
    // request without a fix fails by itself.
    model::HVLocationManager locations{nullptr, [] { return kNow; }, &center};
    // A manager whose source takes requests and answers none.
    model::HVLocationManager quiet{std::make_unique<favouritestest::QuietSource>(),
                                   [] { return kNow; }, &center};
    // Read when the model is built. A test that wants the manager that never answers sets this
    // before its first `model()`.
    model::HVLocationManager* manager = &locations;
    testsupport::ManualClock time;
    bool online = true;
    bool phone = false;
    bool siblingInstalled = false;
    std::vector<std::pair<float, float>> positionSearches;
    std::vector<model::LocationResult> picked;
    std::vector<QUrl> opened;
    // Declared last so that it is destroyed first, while the fakes it holds pointers to still
    // exist.
    std::unique_ptr<FavoritesModel> model_;
};

// Sections 0 to 2 exist but hold no rows. The sections 4 and -1 lie outside the table and must
// answer 0 rather than fail.
TEST_F(FavoritesRules, OnlyTheFourthSectionHoldsTheFavouritesAndOnlyTheyMayBeEdited) {
    FavoritesModel& rules = model();
    ASSERT_EQ(rules.numberOfSections(), 4);
    for (int section : {0, 1, 2, 4, -1}) EXPECT_EQ(rules.numberOfRowsInSection(section), 0);
    EXPECT_EQ(rules.numberOfRowsInSection(3), 3);
    EXPECT_EQ(rules.locationAt({3, 1})->name(), QStringLiteral("Hamburg"));
    // With three favourites the valid rows are 0 to 2, so row 3 is the first one past the end and
    // row -1 the first before the start. Editing, moving and `locationAt` must agree on the same
    // limits, because a row that may be edited has to have a place behind it.
    struct Case {
        IndexPath path;
        bool editable;
    } cases[] = {{{3, 0}, true},   {{3, 2}, true},  {{3, 3}, false},
                 {{3, -1}, false}, {{0, 0}, false}, {{2, 0}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(rules.canEditRowAtIndexPath(c.path), c.editable) << c.path.section << c.path.row;
        EXPECT_EQ(rules.canMoveRowAtIndexPath(c.path), c.editable) << c.path.section << c.path.row;
        EXPECT_EQ(rules.locationAt(c.path).has_value(), c.editable);
    }
}

TEST_F(FavoritesRules, AnEmptyListCannotBeEdited) {
    // Emptied before the model is built, so the model starts with no favourites.
    store.list.clear();
    FavoritesModel& rules = model();
    rules.toggleEditing();
    EXPECT_FALSE(view.editing);
    // The view must not even be told to begin: checking `editing` alone would miss a start that
    // was taken back at once.
    EXPECT_EQ(view.count("setEditing:YES"), 0);
    EXPECT_TRUE(view.searchButtonEnabled);
    for (int section = 0; section < 4; ++section)
        EXPECT_EQ(rules.numberOfRowsInSection(section), 0);
}

TEST_F(FavoritesRules, EditingDisablesTheSearchButtonAndShowSearchEndsIt) {
    FavoritesModel& rules = model();
    rules.toggleEditing();
    ASSERT_TRUE(view.editing);
    EXPECT_FALSE(view.searchButtonEnabled);

    rules.showSearch();
    EXPECT_TRUE(view.searchActive);
    EXPECT_FALSE(view.editing);
    EXPECT_TRUE(view.searchButtonEnabled);
    // `std::find` gives the first call of each name, and iterators into the same vector compare by
    // position, so the smaller one is the earlier call.
    const auto search = std::find(view.calls.begin(), view.calls.end(), "searchActive:YES");
    const auto edit = std::find(view.calls.begin(), view.calls.end(), "setEditing:NO");
    EXPECT_LT(search, edit) << "the search opens first, then editing ends";

    // Editing has ended above, so this toggle starts it again and gives the disappearing screen
    // something to end.
    rules.toggleEditing();
    rules.viewWillDisappear();
    EXPECT_FALSE(view.editing) << "leaving the screen ends editing";
}

TEST_F(FavoritesRules, ADeleteSlidesItsRowOutWithoutAReload) {
    FavoritesModel& rules = model();
    // The model has to drop the row from its own list as well as from the store, since the table
    // asks the model for its row count while the row slides out. Deleting index 1 takes Hamburg
    // and leaves 101 and 103.
    rules.commitDeleteForRowAtIndexPath({3, 1});
    EXPECT_EQ(store.list, (QVariantList{place(101, "Berlin"), place(103, "Munich")}));
    EXPECT_EQ(rules.favorites(), store.list);
    ASSERT_EQ(view.deleted.size(), 1u);
    EXPECT_EQ(view.deleted[0], (IndexPath{3, 1}));
    EXPECT_EQ(view.count("reloadData"), 0) << "the store's announcement of the deletion is not "
                                              "another reload";
}

TEST_F(FavoritesRules, ADeleteTheStoreDidNotMakeReloadsTheList) {
    // none
    FavoritesModel& rules = model();
    // The store changed under the screen: the row's index no longer exists there.
    store.list.removeLast();
    store.list.removeLast();
    // The model still holds three rows, because changing the fake's list directly announces
    // nothing. Index 2 is valid there, but the store has only Berlin left. Sliding out one row
    // would leave the table at two, so the model must take the store's list and reload.
    rules.commitDeleteForRowAtIndexPath({3, 2});
    EXPECT_TRUE(view.deleted.empty());
    EXPECT_EQ(view.count("reloadData"), 1);
    EXPECT_EQ(rules.favorites(), store.list);
}

TEST_F(FavoritesRules, AMoveGoesToTheStoreWithoutAReload) {
    FavoritesModel& rules = model();
    // The target is the row's index in the finished list: without Berlin the list is Hamburg,
    // Munich, and inserting at 2 puts Berlin last. The table has already moved the row itself, so
    // a reload is not wanted.
    rules.moveRowAtIndexPath({3, 0}, {3, 2});
    EXPECT_EQ(store.list,
              (QVariantList{place(102, "Hamburg"), place(103, "Munich"), place(101, "Berlin")}));
    EXPECT_EQ(rules.favorites(), store.list);
    EXPECT_EQ(view.count("reloadData"), 0);

    // Onto itself or out of the favourites: the list is shown again and nothing moves.
    rules.moveRowAtIndexPath({3, 1}, {3, 1});
    // Section 2 holds no favourites, so this drop has no place in the list. Each of the two
    // refused moves reloads once, which puts the dragged row back where the store has it.
    rules.moveRowAtIndexPath({3, 1}, {2, 0});
    EXPECT_EQ(view.count("reloadData"), 2);
    EXPECT_EQ(store.list[0].toMap().value("name"), QStringLiteral("Hamburg"));
}

TEST_F(FavoritesRules, AnAddScrollsToTheNewRowOrElseToTheLast) {
    FavoritesModel& rules = model();
    // none
    store.list.prepend(place(104, "Aachen"));  // the store sorts: the new one is first
    center.postNotificationName(
        model::kHVFavoritesUpdated, &store,
        {{model::kHVFavoriteActionKey, QString::fromLatin1(model::kHVFavoriteAdded)},
         {model::kHVFavoriteKey, place(104, "Aachen")}});
    EXPECT_EQ(rules.favorites(), store.list);
    EXPECT_EQ(view.count("reloadData"), 1);
    ASSERT_EQ(view.scrolledTo.size(), 1u);
    // The row is found by uid: 104 is at index 0 of the new list, so the scroll goes to the top
    // and not to the end where a plain append would be.
    EXPECT_EQ(view.scrolledTo.back(), (IndexPath{3, 0}));
    EXPECT_EQ(view.scrollPositions.back(), TableViewScrollPosition::Top);

    // A favourite that cannot be found by its uid: the last row.
    center.postNotificationName(
        model::kHVFavoritesUpdated, &store,
        {{model::kHVFavoriteActionKey, QString::fromLatin1(model::kHVFavoriteAdded)},
         {model::kHVFavoriteKey, place(999, "Nowhere")}});
    // The list has four entries by now, so the last row is 3.
    EXPECT_EQ(view.scrolledTo.back(), (IndexPath{3, 3}));

    // The search screen's announcement has no user info: a reload, no scroll.
    center.postNotificationName(model::kHVFavoritesUpdated, nullptr);
    // One reload for each of the three announcements, while `scrolledTo` stays at the two scrolls
    // of the additions.
    EXPECT_EQ(view.count("reloadData"), 3);
    EXPECT_EQ(view.scrolledTo.size(), 2u);
}

TEST_F(FavoritesRules, TheAddedRowIsRefreshedEvenIfTheListWasMoving) {
    FavoritesModel& rules = model();
    // Puts the model in the state in which rows get stored weather without a download. The
    // addition has to end that state, or the new row would be asked for with `autoupdate` off.
    rules.scrollViewDidScroll();
    weather.stored[104] = observation(18);
    store.list.prepend(place(104, "Aachen"));
    center.postNotificationName(
        model::kHVFavoritesUpdated, &store,
        {{model::kHVFavoriteActionKey, QString::fromLatin1(model::kHVFavoriteAdded)},
         {model::kHVFavoriteKey, place(104, "Aachen")}});
    EXPECT_FALSE(rules.isScrolling());
    const auto& shown = view.cells[IndexPath{3, 0}].shown;
    ASSERT_FALSE(shown.empty());
    // Compares pointers: the row must get the very observation the store holds for 104.
    EXPECT_EQ(shown.back(), weather.stored[104]);
    EXPECT_TRUE(weather.asked.back().autoupdate);
}

TEST_F(FavoritesRules, TheCurrentFavouriteIsSelectedCentredOnShow) {
    // Munich is row 2, just below the two rows on screen, so showing it takes a scroll.
    store.current = std::make_shared<model::LocationResult>(result(103, "Munich"));
    FavoritesModel& rules = model();
    rules.viewWillAppear();
    EXPECT_TRUE(rules.isVisible());
    ASSERT_EQ(view.selected.size(), 1u);
    EXPECT_EQ(view.selected[0], (IndexPath{3, 2}));
    EXPECT_EQ(view.selectPositions[0], TableViewScrollPosition::Middle);
    EXPECT_EQ(view.count("flashScrollIndicators"), 1);
    const auto reload = std::find(view.calls.begin(), view.calls.end(), "reloadData");
    const auto select = std::find(view.calls.begin(), view.calls.end(), "selectRow");
    // The selection goes by row index, so the rows have to be loaded before one of them is
    // selected.
    EXPECT_LT(reload, select);

    // A current place that is no favourite selects nothing.
    store.current = std::make_shared<model::LocationResult>(result(555, "Bonn"));
    rules.viewWillAppear();
    // Still the single selection of the first show: the second one added none.
    EXPECT_EQ(view.selected.size(), 1u);
}

TEST_F(FavoritesRules, PickingARowMakesItTheCurrentPlaceAndTellsTheDelegate) {
    FavoritesModel& rules = model();
    rules.didSelectRowAtIndexPath({3, 1});
    // Stops the test here if nothing was made current, as the next line reads through the pointer.
    ASSERT_NE(store.current, nullptr);
    EXPECT_EQ(store.current->uid(), 102);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].name(), QStringLiteral("Hamburg"));
    // The pick is kept in the store, so the row does not stay selected in the table.
    EXPECT_EQ(view.count("deselectRow"), 1);
}

TEST_F(FavoritesRules, RowsAskTheStoreByUidAndNeverForUidZero) {
    // Row 1 has the uid 0 and row 2 has no uid at all; both count as places without an id.
    store.list = {place(101, "Berlin"), place(0, "Nameless"), QVariantMap{{"name", "No id"}}};
    weather.stored[101] = observation(21);
    FavoritesModel& rules = model();
    FakeDisplay berlin, nameless, noId;
    rules.loadDataForCell(berlin, {3, 0});
    rules.loadDataForCell(nameless, {3, 1});
    rules.loadDataForCell(noId, {3, 2});
    ASSERT_EQ(weather.asked.size(), 1u);
    EXPECT_EQ(weather.asked[0].uid, 101);
    EXPECT_TRUE(weather.asked[0].autoupdate);
    EXPECT_EQ(berlin.shown, (std::vector<std::shared_ptr<services::WSObs>>{weather.stored[101]}));
    // A place without an id still gets one null observation. The row is thereby cleared without
    // asking the store, so a reused row cannot keep another place's weather.
    EXPECT_EQ(nameless.shown, (std::vector<std::shared_ptr<services::WSObs>>{nullptr}));
    EXPECT_EQ(noId.shown, (std::vector<std::shared_ptr<services::WSObs>>{nullptr}));
}

TEST_F(FavoritesRules, AMergeRefreshesOnlyThatFavouritesRowOnScreen) {
    weather.stored[102] = observation(12);
    // Called only to build the model, which must be listening before the merges are posted.
    model();
    postMerge(999);  // no favourite
    postMerge(103);  // a favourite off screen
    EXPECT_TRUE(weather.asked.empty());

    postMerge(102);
    // The two merges before asked for nothing, so this one ask belongs to 102 and Berlin's row
    // stays untouched.
    ASSERT_EQ(weather.asked.size(), 1u);
    EXPECT_EQ(weather.asked[0].uid, 102);
    const IndexPath hamburg{3, 1}, berlin{3, 0};
    EXPECT_EQ(view.cells[hamburg].shown.back(), weather.stored[102]);
    EXPECT_TRUE(view.cells[berlin].shown.empty());
}

TEST_F(FavoritesRules, FreshAlertsRefreshTheirFavouritesRowUnlessTheListMoves) {
    // `asked` lists the uids the model should ask weather for. Only a favourite with a row on
    // screen, in a list at rest, leads to an ask; a default place and a null one must be passed
    // over without harm.
    struct Case {
        const char* name;
        std::shared_ptr<const model::LocationResult> location;
        bool scrolling;
        std::vector<int64_t> asked;
    } cases[] = {
        {"a favourite on screen",
         std::make_shared<model::LocationResult>(result(102, "Hamburg")),
         false,
         {102}},
        {"while the list moves",
         std::make_shared<model::LocationResult>(result(102, "Hamburg")),
         true,
         {}},
        {"a favourite off screen",
         std::make_shared<model::LocationResult>(result(103, "Munich")),
         false,
         {}},
        {"no favourite",
         std::make_shared<model::LocationResult>(result(999, "Potsdam")),
         false,
         {}},
        {"a place without an id", std::make_shared<model::LocationResult>(), false, {}},
        {"no place", nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so that the moving state of one does not carry over into the
        // next.
        model_.reset();
        weather.asked.clear();
        FavoritesModel& rules = model();
        if (c.scrolling) rules.scrollViewDidScroll();
        rules.alertsUpdated({{}, c.location});
        std::vector<int64_t> asked;
        for (const auto& ask : weather.asked) asked.push_back(ask.uid);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(FavoritesRules, NoDownloadsWhileTheListMovesAndOneRefreshWhenItRests) {
    // `end` is the event that finishes the drag and `refreshed` tells whether the list is at rest
    // afterwards. A drag that ends with `true` lets the list roll on, so the refresh has to wait
    // for the end of the deceleration.
    struct Case {
        const char* name;
        std::function<void(FavoritesModel&)> end;
        bool refreshed;
    } cases[] = {
        {"drag ends without deceleration",
         [](FavoritesModel& m) { m.scrollViewDidEndDragging(false); }, true},
        {"drag ends decelerating", [](FavoritesModel& m) { m.scrollViewDidEndDragging(true); },
         false},
        {"deceleration ends", [](FavoritesModel& m) { m.scrollViewDidEndDecelerating(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        weather.asked.clear();
        FavoritesModel& rules = model();
        rules.scrollViewDidScroll();
        FakeDisplay display;
        // A row that comes into view during the movement is still filled, but with `autoupdate`
        // off.
        rules.loadDataForCell(display, {3, 0});
        ASSERT_EQ(weather.asked.size(), 1u);
        EXPECT_FALSE(weather.asked[0].autoupdate) << "stored weather only";
        postMerge(101);
        EXPECT_EQ(weather.asked.size(), 1u) << "merges wait";

        c.end(rules);
        EXPECT_EQ(rules.isScrolling(), !c.refreshed);
        if (c.refreshed) {
            // One ask from the row made while moving plus one for each of the two visible rows
            // gives 3. The held-back merge needs no ask of its own, because Berlin is among those
            // rows.
            ASSERT_EQ(weather.asked.size(), 3u) << "the two rows on screen";
            EXPECT_TRUE(weather.asked[1].autoupdate);
            EXPECT_TRUE(weather.asked[2].autoupdate);
        } else {
            EXPECT_EQ(weather.asked.size(), 1u);
            // The cases share one model, so the list is brought to rest here before the next case
            // starts.
            rules.scrollViewDidEndDecelerating();
        }
    }
}

TEST_F(FavoritesRules, OfflineTheRowsOnScreenAreNotRefreshed) {
    // The model asks for this at each refresh, so the same model can go online again further down.
    online = false;
    FavoritesModel& rules = model();
    rules.viewWillAppear();
    rules.scrollViewDidScroll();
    rules.scrollViewDidEndDecelerating();
    EXPECT_TRUE(weather.asked.empty());
    // A row being made still shows what the store has.
    FakeDisplay display;
    rules.loadDataForCell(display, {3, 0});
    EXPECT_EQ(weather.asked.size(), 1u);

    online = true;
    rules.reloadVisibleRows();
    // The one ask from the offline row plus the two rows on screen gives 3.
    EXPECT_EQ(weather.asked.size(), 3u);
}

TEST_F(FavoritesRules, LocateMeSearchesNearTheFixOrSaysTheUserWasNotFound) {
    InstalledAlerts platformAlerts;
    FavoritesModel& rules = model();
    // The manager has its fix before the button is pressed, so the search starts at once and no
    // request stays pending.
    locations.locationManagerDidUpdateToLocation(fixAt(48.1, 11.6), std::nullopt);
    rules.locateMe();
    ASSERT_EQ(positionSearches.size(), 1u);
    EXPECT_FLOAT_EQ(positionSearches[0].first, 11.6f) << "longitude first";
    EXPECT_FLOAT_EQ(positionSearches[0].second, 48.1f);
    EXPECT_TRUE(view.searchActive);
    // The field gets a single space and not an empty text.
    EXPECT_EQ(view.searchText, QStringLiteral(" "));
    EXPECT_FALSE(FavoritesModel::isLocateRequestPending());

    // A report without a request does nothing; a failed fix after a request says so.
    rules.viewWillAppear();
    rules.updateLocation(std::nullopt);
    EXPECT_TRUE(platformAlerts.shown.empty());
    rules.locationServiceDownloadComplete();  // the fix is there: a request is needed first
    EXPECT_EQ(positionSearches.size(), 1u);
}

TEST_F(FavoritesRules, ALocateRequestWaitsForTheNextFixWhileTheScreenShows) {
    InstalledAlerts platformAlerts;
    // This manager never answers, so the request stays open until the test supplies a fix.
    manager = &quiet;
    FavoritesModel& rules = model();
    rules.viewWillAppear();
    rules.locateMe();
    EXPECT_TRUE(FavoritesModel::isLocateRequestPending());
    // Posted by hand in the name of the other manager: the model takes the fix from the user info,
    // whoever sent it.
    center.postNotificationName(model::kHVLocationManagerDidUpdateLocation, &locations,
                                {{model::kNewLocationKey, QVariant::fromValue(fixAt(50, 8))}});
    ASSERT_EQ(positionSearches.size(), 1u);
    EXPECT_FLOAT_EQ(positionSearches[0].second, 50.0f);

    // Hidden, the screen lets a fix pass: the request stays for another screen.
    rules.locateMe();
    rules.viewWillDisappear();
    // This manager posts to the same centre, so the hidden model could see the fix. The count must
    // stay at 1 and the request stay pending.
    locations.locationManagerDidUpdateToLocation(fixAt(51, 9), std::nullopt);
    EXPECT_EQ(positionSearches.size(), 1u);
    EXPECT_TRUE(FavoritesModel::isLocateRequestPending());
    rules.updateLocation(fixAt(51, 9));
    EXPECT_TRUE(platformAlerts.shown.empty());
}

// Without a fix the press says at once in the screen that it looks, and its button shows it is
// busy. However no position comes (the source's failure, a refused access, no answer within the
// wait, no source on the machine), that is told in the screen, never by a dialog, and goes by
// itself; the request ends, so that a fix that comes later starts no search. A fix that comes
// while it looks ends the notice and searches near it.
TEST_F(FavoritesRules, LocateSaysAtOnceThatItLooksAndTellsAFailureInTheScreen) {
    using app::RootLocate;
    InstalledAlerts platformAlerts;
    const QString looking = QStringLiteral("<Locating…>");
    const QString notFound = QStringLiteral("<You could not be located>");
    const QString unavailable = QStringLiteral("<Localization unavailable>");
    // Each way names its manager, the event that ends the wait and the notice expected. A refused
    // access and a missing source read as unavailable; a source that fails or stays silent reads
    // as not found.
    const struct {
        const char* name;
        model::HVLocationManager* manager;
        std::function<void()> answer;
        QString told;
    } ways[] = {
        {"the source's failure", &quiet,
         [&] { quiet.locationManagerDidFailWithError(QGeoPositionInfoSource::UnknownSourceError); },
         notFound},
        {"a refused access", &quiet,
         [&] { quiet.locationManagerDidFailWithError(QGeoPositionInfoSource::AccessError); },
         unavailable},
        // The press has looked for all but the last tenth of a second of the wait.
        {"no answer within the wait", &quiet, [&] { time.advance(0.1); }, notFound},
        // The manager's failure follows the press at once; it adds nothing.
        {"no position source", &locations, [] { platform::runMainLoopFor(0.05); }, unavailable},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        manager = way.manager;
        // The model copies the manager's pointer when it is built, so it is dropped after
        // `manager` changes and before `model()` is called.
        model_.reset();
        FavoritesModel& rules = model();
        rules.viewWillAppear();
        rules.locateMe();
        // Without a source the request fails without a wait, so there is no looking state to check
        // for that way.
        if (way.manager->hasPositionSource()) {
            EXPECT_EQ(view.locateStatus, looking);
            EXPECT_TRUE(view.locateLooking);
            EXPECT_TRUE(FavoritesModel::isLocateRequestPending());
            // Stops a tenth of a second short of the wait. The way without an answer then advances
            // 0.1 and reaches the end exactly; the others answer just before it.
            time.advance(RootLocate::kWait - 0.1);
            EXPECT_EQ(view.locateStatus, looking) << "it looks until the answer";
        }
        way.answer();
        EXPECT_EQ(view.locateStatus, way.told);
        EXPECT_FALSE(view.locateLooking);
        EXPECT_FALSE(FavoritesModel::isLocateRequestPending());
        EXPECT_FALSE(rules.locate().isLooking());
        // The request has ended, so this late fix must find nobody waiting for it.
        center.postNotificationName(model::kHVLocationManagerDidUpdateLocation, way.manager,
                                    {{model::kNewLocationKey, QVariant::fromValue(fixAt(50, 8))}});
        EXPECT_TRUE(positionSearches.empty()) << "a fix nobody waits for searches nothing";
        // The notice is still there 0.2 seconds before its time is up. The next 0.3 seconds go 0.1
        // past the end, and it must have gone without any press.
        time.advance(RootLocate::kNoticeSeconds - 0.2);
        EXPECT_EQ(view.locateStatus, way.told);
        time.advance(0.3);
        EXPECT_EQ(view.locateStatus, QString());
        EXPECT_TRUE(platformAlerts.shown.empty());
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_FALSE(view.searchActive);
        // The status belongs to the class and a refused access can change it, so it is put back
        // before the next way.
        model::HVLocationManager::setAuthorizationStatus(
            model::LocationAuthorizationStatus::NotDetermined);
        // Lets delays left over from this way run out here, so that they do not fall into the next
        // one.
        time.advance(60);
    }

    // A fix while it looks: the notice goes at once and the places near it are searched; the
    // end of the wait says nothing.
    manager = &quiet;
    model_.reset();
    FavoritesModel& rules = model();
    rules.viewWillAppear();
    rules.locateMe();
    EXPECT_EQ(view.locateStatus, looking);
    // The fix comes through the model's own manager this time, as it would from a real source.
    quiet.locationManagerDidUpdateToLocation(fixAt(50, 8), std::nullopt);
    EXPECT_EQ(view.locateStatus, QString());
    EXPECT_FALSE(view.locateLooking);
    ASSERT_EQ(positionSearches.size(), 1u);
    EXPECT_FLOAT_EQ(positionSearches[0].second, 50.0f);
    // Passes the time in which the wait would have ended: the fix must have cancelled it, or a
    // failure would be told after a successful search.
    time.advance(60);
    EXPECT_EQ(view.locateStatus, QString());
    EXPECT_TRUE(platformAlerts.shown.empty());
}

TEST_F(FavoritesRules, LocateMeWithLocationServicesOffShowsTheSystemsMessage) {
    InstalledAlerts platformAlerts;
    // Set before the press, because the refusal is known beforehand here: the platform's message
    // appears at once and no request is opened. The status is shared by the managers, so it is put
    // back right after the press for the tests that follow.
    model::HVLocationManager::setAuthorizationStatus(model::LocationAuthorizationStatus::Denied);
    model().locateMe();
    model::HVLocationManager::setAuthorizationStatus(
        model::LocationAuthorizationStatus::NotDetermined);
    EXPECT_EQ(platformAlerts.shown.size(), 1u);
    EXPECT_FALSE(FavoritesModel::isLocateRequestPending());
    EXPECT_TRUE(positionSearches.empty());
}

TEST_F(FavoritesRules, AFailedDownloadShowsTheLocalisedAlert) {
    model().downloadFailed({"NSURLErrorDomain", -1004, "Could not connect to the server."});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("<Error>"));
    // The brackets enclose the whole sentence with the error's own text in it. The domain and the
    // code -1004 are not shown to the user.
    EXPECT_EQ(alerts.shown[0].message,
              QStringLiteral("<The search could not be completed. Could not connect to the "
                             "server.>"));
    EXPECT_EQ(alerts.shown[0].button, QStringLiteral("<OK>"));
}

TEST_F(FavoritesRules, TheBannerOpensTheSiblingAppOrItsStorePageForTheIdiom) {
    store.current = std::make_shared<model::LocationResult>(result(101, "Berlin"));
    FavoritesModel& rules = model();
    // The three presses go to one model with the flags changed in between, so both the idiom and
    // the presence of the other app have to be read at the press. The store page's path differs by
    // idiom; once the app is installed, its own scheme is opened with the current place in the
    // query.
    rules.bannerButtonPressed();
    phone = true;
    rules.bannerButtonPressed();
    siblingInstalled = true;
    rules.bannerButtonPressed();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[0].path().endsWith("/ombrelo-tablet")) << opened[0].toString().toStdString();
    EXPECT_TRUE(opened[1].path().endsWith("/ombrelo-phone"));
    EXPECT_EQ(opened[2].scheme(), QStringLiteral("ombrelo"));
    EXPECT_TRUE(opened[2].query().startsWith("location=")) << opened[2].toString().toStdString();
}

}  // namespace
