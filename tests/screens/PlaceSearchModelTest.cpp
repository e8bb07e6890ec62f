/*
 * Checks the rules of the place search: when typed text starts a search, whether the store or the
 * network answers it, how answers are shown and kept, and what picking a place does. Keystrokes
 * set a pending text and restart a timer, whose step runs doSearchForString. A network answer
 * comes back through searchReceived, which fills the results and the store that later local
 * searches read. The tests call these steps directly and read the outcome from fakes that record
 * queries, view calls, alerts and notifications. Results are addressed as section and row, with
 * cities in section 0 and points of interest in section 1.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/HVLocationManager.h"
#include "model/LocationStore.h"
#include "platform/Dispatch.h"
#include "platform/NetworkActivityIndicator.h"
#include "screens/search/PlaceSearchModel.h"
#include "tests/screens/FavouritesTestSupport.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace favouritestest;
using screens::PlaceSearchModel;

// The clock given to the location manager stands still at this time, so the age of a position does
// not depend on when the test runs.
const QDateTime kSearchNow(QDate(2013, 6, 1), QTime(12, 0), Qt::UTC);

// A place without a name becomes an empty string, so the list keeps one entry per place and its
// order can be compared.
std::vector<QString> names(const std::vector<model::LocationResult>& places) {
    std::vector<QString> list;
    for (const auto& p : places) list.push_back(p.name().value_or(QString()));
    return list;
}

// The method tells searchReceived what kind of question was answered, and with it whether the
// places are shown and stored.
services::GeoSearchResult answer(std::vector<model::LocationResult> cities, const char* method,
                                 std::vector<model::LocationResult> pois = {}) {
    services::GeoSearchResult result;
    result.cityNode = std::move(cities);
    result.poiNode = std::move(pois);
    result.searchMethod = method;
    return result;
}

// The rules over a local store of their own, a fake place search and a fake display.
class SearchRules : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        ASSERT_TRUE(dir.isValid());
    }
    // Built at the first call, which comes after SetUp has made the application. Later calls
    // return the same model, so the text, the timer and the results carry over within a test.
    PlaceSearchModel& model() {
        if (!model_) {
            PlaceSearchModel::Environment environment;
            environment.store = &store;
            environment.client = &client;
            environment.addFavorite = [this](const QVariantMap& entry) { added.push_back(entry); };
            // Reads the field at the time of the call, so a test may switch the idiom after the
            // model was built.
            environment.isPhone = [this] { return phone; };
            environment.locationManager = &locations;
            environment.center = &center;
            environment.alerts = &alerts;
            model_ = std::make_unique<PlaceSearchModel>(std::move(environment), view);
        }
        return *model_;
    }

    // Declared before the store, whose file path is taken from it, and so removed after the store
    // is gone.
    QTemporaryDir dir;
    model::LocationStore store{dir.filePath("CDLocation.sqlite").toStdString()};
    FakePlaceSearch client;
    FakeResultsView view;
    FakeAlerts alerts;
    platform::NotificationCenter center;
    model::HVLocationManager locations{nullptr, [] { return kSearchNow; }, &center};
    bool phone = false;
    std::vector<QVariantMap> added;
    // Declared last so that it is destroyed first: the model holds pointers to the members above,
    // and its destructor may still post to the notification centre.
    std::unique_ptr<PlaceSearchModel> model_;
};

TEST_F(SearchRules, KeystrokesRestartOneTimerForTheTrimmedText) {
    PlaceSearchModel& rules = model();
    // False means that the table has nothing new to show yet; results reach the view later through
    // its own reload.
    EXPECT_FALSE(rules.shouldReloadTableForSearchString("Ber"));
    EXPECT_TRUE(rules.searchTimer().isActive());
    EXPECT_TRUE(rules.searchTimer().isSingleShot());
    EXPECT_EQ(rules.searchTimer().interval(), 500);
    EXPECT_EQ(rules.pendingSearchText(), QStringLiteral("Ber"));

    // Typing again replaces the pending text instead of queuing a second one, and the blanks
    // around it are dropped.
    EXPECT_FALSE(rules.shouldReloadTableForSearchString("  Berl "));
    EXPECT_EQ(rules.pendingSearchText(), QStringLiteral("Berl"));
    EXPECT_TRUE(rules.searchTimer().isActive());
    EXPECT_TRUE(client.names.empty()) << "nothing is searched before the timer fires";
}

TEST_F(SearchRules, ATextUnderTwoCharactersAfterTrimmingStartsNothing) {
    PlaceSearchModel& rules = model();
    // The length is taken after trimming: " \t b " comes down to "b", one character, and is
    // ignored.
    for (const char* text : {"  a", "a", " ", "", " \t b "}) {
        EXPECT_FALSE(rules.shouldReloadTableForSearchString(QString::fromLatin1(text))) << text;
        EXPECT_FALSE(rules.searchTimer().isActive()) << text;
    }
    EXPECT_TRUE(view.calls.empty()) << "the results stay as they are";
}

TEST_F(SearchRules, EveryThirdLengthGoesToTheNetworkTheOthersStayLocal) {
    PlaceSearchModel& rules = model();
    // Lengths divisible by three go to the network: "Ber" has 3 characters and "Berlin" 6, while
    // "Berlin " has 7, since this step does not trim. Characters count, not bytes: "Genève" is 7
    // bytes in UTF-8 but 6 characters. Two-character texts stay local even when the store has
    // nothing for them.
    struct Case {
        const char* text;
        bool local, network;
    } cases[] = {{"Be", true, false},
                 {"Ber", false, true},
                 {"Berl", true, false},
                 {"Berli", true, false},
                 {"Berlin", false, true},
                 {"Berlin ", true, false},
                 // Nothing stored for "Wien", and the network never asked for "Wie": both.
                 {"Wien", true, true},
                 {"Wiene", true, false},
                 {"Wi", true, false},
                 {"Genève", false, true},
                 {"Zürich", false, true}};
    // The cases share one model and their order matters. "Berl" stays local because "Ber" was
    // asked just before, and "Wiene" because of "Wien"; moved to the front, either would go to the
    // network as well.
    for (const Case& c : cases) {
        client.names.clear();
        view.calls.clear();
        platform::setNetworkActivityIndicatorVisible(false);
        rules.doSearchForString(QString::fromUtf8(c.text));
        EXPECT_EQ(client.names.size(), c.network ? 1u : 0u) << c.text;
        EXPECT_EQ(platform::isNetworkActivityIndicatorVisible(), c.network) << c.text;
        // A local search reloads the table at once. A search that only goes to the network leaves
        // it alone until the answer arrives.
        EXPECT_EQ(view.count("reloadData"), c.local ? 1 : 0) << c.text;
    }
}

TEST_F(SearchRules, TheTimerSearchesTheTextTypedLast) {
    PlaceSearchModel& rules = model();
    rules.shouldReloadTableForSearchString("Be");
    rules.shouldReloadTableForSearchString("Ber");
    // Runs the real timer. "Ber" has a network length, so the fake client shows when it fired; a
    // single entry means that the two keystrokes led to one search.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !client.names.empty(); }, 10));
    EXPECT_EQ(client.names, (std::vector<QString>{"Ber"}));
}

TEST_F(SearchRules, TheNetworksPlacesAreShownAndKeptForTheLocalSearch) {
    PlaceSearchModel& rules = model();
    rules.searchReceived(
        answer({result(1, "Berlin", 52.52, 13.41, 3400000), result(2, "Bern", 46.95, 7.45, 120000)},
               services::kLocationSearch, {result(3, "Bergpark")}));
    EXPECT_EQ(names(rules.searchResult().cityNode), (std::vector<QString>{"Berlin", "Bern"}));
    // Section 1 holds the points of interest, kept apart from the cities.
    EXPECT_EQ(rules.numberOfRowsInSection(1), 1);
    EXPECT_EQ(rules.titleKeyForHeaderInSection(0), QStringLiteral("Cities"));
    EXPECT_EQ(rules.titleKeyForHeaderInSection(1), QStringLiteral("Points of Interest"));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reloadData", "scrollToTop"}));

    // "Berl" is answered from the store now: only the city section, ranked.
    view.calls.clear();
    // Four characters, so the store is read, where the answer above left its places. "Bern" does
    // not begin with "Berl" and drops out, and the points of interest of the earlier answer are
    // cleared.
    rules.doSearchForString("Berl");
    EXPECT_EQ(names(rules.searchResult().cityNode), (std::vector<QString>{"Berlin"}));
    EXPECT_TRUE(rules.searchResult().poiNode.empty());
    EXPECT_EQ(rules.titleKeyForHeaderInSection(1), QString());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reloadData", "scrollToTop"}));

    // Nothing found: an empty section without header and no scroll.
    view.calls.clear();
    // The old rows must go even when nothing is found, so the table is still reloaded; scrolling
    // to the top is left out because there is no row to scroll to.
    rules.doSearchForString("Xyzq");
    EXPECT_EQ(rules.numberOfRowsInSection(0), 0);
    EXPECT_EQ(rules.titleKeyForHeaderInSection(0), QString());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reloadData"}));
}

TEST_F(SearchRules, ALocationLookupAnswerChangesNothing) {
    PlaceSearchModel& rules = model();
    rules.searchReceived(answer({result(1, "Berlin")}, services::kLocationSearch));
    view.calls.clear();
    // Same path as a search answer but another method: the table is reloaded, yet the results and
    // the store stay as they were.
    rules.searchReceived(answer({result(9, "Lookedup")}, services::kLocationLookup));
    EXPECT_EQ(names(rules.searchResult().cityNode), (std::vector<QString>{"Berlin"}));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reloadData"}));
    EXPECT_FALSE(store.locationForID(9).has_value()) << "nor is the place kept";
}

TEST_F(SearchRules, APositionSearchsAnswerFillsTheResults) {
    PlaceSearchModel& rules = model();
    rules.searchReceived(answer({result(1, "Berlin")}, services::kLocationSearch));
    // The new places replace "Berlin" instead of being added to it, and unlike those of a lookup
    // they are stored.
    rules.searchReceived(answer({result(7, "Potsdam"), result(8, "Teltow")}, services::kLBSSearch));
    EXPECT_EQ(names(rules.searchResult().cityNode), (std::vector<QString>{"Potsdam", "Teltow"}));
    EXPECT_TRUE(store.locationForID(8).has_value());
}

// Typed faster than the timer, a text never stops at a network length: when the store has
// nothing for it, the network is asked (and the store answers afterwards as the text grows).
TEST_F(SearchRules, ATextTypedFasterThanTheTimerStillReachesTheNetwork) {
    PlaceSearchModel& rules = model();
    // The keystrokes, then the timer's step for the text typed last (TheTimerSearchesTheText-
    // TypedLast waits for the timer itself).
    const auto type = [&](const QString& word) {
        // Calls the rule with each beginning of the word, as a keyboard would: "R", "Ro", "Rom",
        // "Rome". No search runs in between, so the network length "Rom" is passed over.
        for (int n = 1; n <= word.size(); ++n) rules.shouldReloadTableForSearchString(word.left(n));
        // Catches a keystroke rule that kept an older text; otherwise the search below would run
        // for the wrong word.
        if (rules.pendingSearchText() != word) return false;
        rules.doSearchForString(rules.pendingSearchText());
        return true;
    };
    // Four characters would stay local, but the store is empty and no beginning of the word was
    // asked, so the network gets it.
    ASSERT_TRUE(type("Rome"));
    EXPECT_EQ(client.names, (std::vector<QString>{"Rome"}));
    rules.searchReceived(
        answer({result(1, "Rome", 41.9, 12.5, 2800000)}, services::kLocationSearch));
    ASSERT_TRUE(type("Romeo"));
    EXPECT_EQ(client.names.size(), 1u) << "\"Romeo\" begins with \"Rome\": the store answers";

    // The field cleared, another word.
    rules.shouldReloadTableForSearchString("");
    ASSERT_TRUE(type("Paris"));
    EXPECT_EQ(client.names, (std::vector<QString>{"Rome", "Paris"}));
    // A failed search filled nothing: the next text asks again.
    rules.searchFailed({"GeoServiceSearchFailed", 13, "cut"});
    // "Pariser" begins with "Paris", which was asked but failed. A failed text must not count as
    // answered, or this word would find nothing in the store and never be asked.
    ASSERT_TRUE(type("Pariser"));
    EXPECT_EQ(client.names, (std::vector<QString>{"Rome", "Paris", "Pariser"}));
}

TEST_F(SearchRules, TheSearchButtonSendsTheBarsTextAsItStands) {
    PlaceSearchModel& rules = model();
    // The button goes past the timer, the trimming, the two-character minimum and the rule of
    // three: even an empty text is sent.
    for (const char* text : {"", " ", "  a ", "  New York "}) {
        // Switched off in each round, so that every click has to switch it on itself.
        platform::setNetworkActivityIndicatorVisible(false);
        rules.searchBarSearchButtonClicked(text);
        EXPECT_TRUE(platform::isNetworkActivityIndicatorVisible()) << text;
    }
    EXPECT_EQ(client.names, (std::vector<QString>{"", " ", "  a ", "  New York "}));
}

TEST_F(SearchRules, AFailedSearchShowsItsAlertAndKeepsTheResults) {
    PlaceSearchModel& rules = model();
    rules.searchReceived(answer({result(1, "Berlin")}, services::kLocationSearch));
    platform::setNetworkActivityIndicatorVisible(true);
    rules.searchFailed({"GeoServiceSearchFailed", 13, "The feed was cut."});
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Error"));
    // The reason given with the failure is appended to the fixed sentence.
    EXPECT_EQ(alerts.shown[0].message,
              QStringLiteral("The search could not be completed! The feed was cut."));
    EXPECT_EQ(alerts.shown[0].button, QStringLiteral("OK"));
    EXPECT_EQ(rules.numberOfRowsInSection(0), 1);
}

TEST_F(SearchRules, ATabletPickShowsThePlaceAndAnnouncesTheFavouritesWhenTheSearchEnds) {
    Recorder selected(center, screens::kHVFavoriteWasSelectInSearch);
    Recorder updated(center, model::kHVFavoritesUpdated);
    PlaceSearchModel& rules = model();
    rules.searchReceived(
        answer({result(1, "Berlin"), result(2, "Bern")}, services::kLocationSearch));
    // Row 1 of section 0 is "Bern".
    rules.didSelectRowAtIndexPath({0, 1});
    ASSERT_EQ(selected.seen.size(), 1u);
    EXPECT_EQ(selected.seen[0].object, &rules);
    const auto location =
        selected.seen[0].userInfo.value(screens::kSearchLocationKey).value<model::LocationResult>();
    EXPECT_EQ(location.name(), QStringLiteral("Bern"));
    // This mark is what remembers the pick: the update of the favourites is held back until the
    // search ends.
    EXPECT_TRUE(rules.didSelectRow());
    EXPECT_TRUE(updated.seen.empty());
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(view.count("deselectRow"), 1);
    EXPECT_EQ(view.count("hideSearchDisplayController"), 0) << "the search stays open";

    rules.willEndSearch();
    ASSERT_EQ(updated.seen.size(), 1u);
    EXPECT_EQ(updated.seen[0].object, &rules);
    EXPECT_TRUE(updated.seen[0].userInfo.isEmpty());
    EXPECT_FALSE(rules.didSelectRow());
    // The first end cleared the mark, so a second one neither announces the favourites again nor
    // hides the search again.
    rules.willEndSearch();
    EXPECT_EQ(updated.seen.size(), 1u);
    EXPECT_EQ(view.count("hideSearchDisplayController"), 1);
}

TEST_F(SearchRules, APendingTabletPickIsAnnouncedWhenTheScreenGoes) {
    Recorder updated(center, model::kHVFavoritesUpdated);
    model().searchReceived(answer({result(1, "Berlin")}, services::kLocationSearch));
    model().didSelectRowAtIndexPath({0, 0});
    // Destroying the model without willEndSearch must still deliver the announcement, or listeners
    // would miss the pick. The notification centre has to outlive the model for this.
    model_.reset();
    EXPECT_EQ(updated.seen.size(), 1u);
}

TEST_F(SearchRules, APhonePickAddsAMarkedFavouriteAndClosesTheSearch) {
    Recorder selected(center, screens::kHVFavoriteWasSelectInSearch);
    phone = true;
    PlaceSearchModel& rules = model();
    rules.searchReceived(answer({result(1, "Berlin", 52.52, 13.41)}, services::kLocationSearch));
    // On a phone no selection is posted; the pick goes straight to addFavorite.
    rules.didSelectRowAtIndexPath({0, 0});
    EXPECT_TRUE(selected.seen.empty());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].value("name"), QStringLiteral("Berlin"));
    EXPECT_EQ(added[0].value("favorite"), QVariant(1)) << "the stored favourite carries the mark";
    // The search bar is deactivated last, after the search has been hidden.
    EXPECT_EQ(view.calls.back(), "active:NO");
    EXPECT_EQ(view.count("hideSearchDisplayController"), 1);
    // The place in the store is marked too, not just the entry handed to addFavorite, so both
    // copies agree.
    const auto stored = store.pLocationForID(1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->favorite(), 1);
}

TEST_F(SearchRules, TheAddButtonMakesAFavouriteOnEveryIdiom) {
    PlaceSearchModel& rules = model();
    rules.searchReceived(
        answer({result(1, "Berlin")}, services::kLocationSearch, {result(5, "Brandenburger Tor")}));
    // The phone flag is still false here, yet a favourite is added: unlike a row pick, the button
    // does not depend on the idiom.
    rules.addFavoriteButtonPressed({1, 0});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].value("name"), QStringLiteral("Brandenburger Tor"));
    EXPECT_EQ(added[0].value("favorite"), QVariant(1));
    EXPECT_EQ(view.count("hideSearchDisplayController"), 1);
    // An index past the last row is ignored rather than read out of range.
    rules.addFavoriteButtonPressed({1, 5});  // no such row
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(SearchRules, TheLocalSearchRanksWithTheUsersPosition) {
    PlaceSearchModel& rules = model();
    // Far from the user and small: by name. Near the user: first.
    for (const auto& place :
         {result(1, "Bergen", 60.39, 5.32, 280000), result(2, "Berga", -12.0, -77.0, 800),
          result(3, "Bergamo", 45.69, 9.67, 120000), result(4, "Bergfelde", 52.67, 13.32, 7000)})
        store.addLocation(place);
    // Without a position, Bergen (280,000) and Bergamo (120,000) lead by their inhabitants; Berga
    // and Bergfelde are too small for that and follow by name.
    rules.doSearchForString("Berg");
    EXPECT_EQ(names(rules.searchResult().cityNode),
              (std::vector<QString>{"Bergen", "Bergamo", "Berga", "Bergfelde"}));
    // The position is ten seconds old by the manager's fixed clock. It lies some 17 km from
    // Bergfelde, which now comes first in spite of its 7,000 inhabitants, while the order of the
    // others does not change.
    locations.locationManagerDidUpdateToLocation(
        QGeoPositionInfo(QGeoCoordinate(52.52, 13.40), kSearchNow.addSecs(-10)), std::nullopt);
    rules.doSearchForString("Berg");
    EXPECT_EQ(names(rules.searchResult().cityNode),
              (std::vector<QString>{"Bergfelde", "Bergen", "Bergamo", "Berga"}));
}

// A store filled by earlier builds, which kept whole answers however long and read positions
// that were no number or off the globe: a local search shows the best ranked 100 places of it,
// and none off the globe (it could not be shown, nor its favourite's label drawn).
TEST_F(SearchRules, TheLocalSearchShowsTheBestRankedPlacesOnTheGlobe) {
    PlaceSearchModel& rules = model();
    // Inhabitants grow from 1,000 for Ma000 to 150,000 for Ma149. Ma099 has exactly 100,000 and is
    // not lifted, so Ma100 to Ma149 are the fifty that are.
    for (int i = 0; i < 150; ++i)
        store.addLocation(result(100 + i, QStringLiteral("Ma%1").arg(i, 3, 10, QChar(u'0')),
                                 -10.0 + i * 0.1, 20.0, 1000 * (i + 1)));
    // A latitude of 95 is past the pole, and the longitude of 1e20 in the next place is no usable
    // angle. With the most inhabitants of all, both would head the list if they were let through.
    store.addLocation(result(1, "Mapole", 95.0, 10.0, 9000000));
    store.addLocation(result(2, "Mafar", 10.0, 1e20, 9000000));
    // On the globe all the same: -90 is the pole itself, and a longitude of -540 is -180 after one
    // more turn. The check must not reject such limits.
    store.addLocation(result(3, "Masouth", -90.0, -540.0, 8000000));
    rules.doSearchForString("Ma");
    const auto shown = names(rules.searchResult().cityNode);
    ASSERT_EQ(shown.size(), PlaceSearchModel::kMaxLocalPlaces);
    // Those lifted by their inhabitants (above 100,000) first, the largest first, then the
    // alphabetical tail; the places off the globe are not among them.
    EXPECT_EQ(shown[0], QStringLiteral("Masouth"));
    EXPECT_EQ(shown[1], QStringLiteral("Ma149"));
    EXPECT_EQ(shown[50], QStringLiteral("Ma100"));
    EXPECT_EQ(shown[51], QStringLiteral("Ma000"));
    // Masouth takes index 0 and the fifty lifted places 1 to 50, which leaves 49 of the 100 rows
    // for the tail: Ma000 to Ma048.
    EXPECT_EQ(shown.back(), QStringLiteral("Ma048"));
    for (const QString& name : {QStringLiteral("Mapole"), QStringLiteral("Mafar")})
        EXPECT_EQ(std::count(shown.begin(), shown.end(), name), 0) << name.toStdString();
    EXPECT_EQ(rules.numberOfRowsInSection(0), 100);
}

}  // namespace
