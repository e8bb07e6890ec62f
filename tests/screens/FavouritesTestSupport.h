/*
 * Stands in for the objects around the favourites and search rules so that tests can run them
 * without a database, network or real table. The fakes share one pattern: public fields hold what
 * a test wants returned, and public vectors collect the calls in order. The builder functions make
 * entries, search results and observations from the same few defaults, so what goes in can be
 * compared whole with what comes out. FakeFavoritesStore also posts notifications, and
 * InstalledAlerts changes process-wide state for as long as it exists.
 */
#pragma once
// Fakes of what the favourites and place search rules use: the app state's favourites (which
// announce changes as the app state does), the weather store's observations, the screen's
// widgets, the search display, the place search client and the alerts.
#include <QGeoPositionInfoSource>
#include <QVariantMap>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/DataStore.h"
#include "platform/AlertPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/favourites/FavoritesModel.h"
#include "screens/search/PlaceSearchModel.h"

namespace favouritestest {

// Temperatures in degrees Celsius, as the rows' texts expect.
inline void useCelsius() {
    // Written before the notification, so that observers reading the setting in their callback
    // find the new value.
    platform::UserDefaults::standardUserDefaults().setInteger(0, "temperature");
    platform::NotificationCenter::defaultCenter().postNotificationName(
        services::kHVUserDefaultsDidChangeNotification);
}

// A location dictionary as the favourites hold them.
inline QVariantMap place(int uid, const QString& name, double latitude = 52.5,
                         double longitude = 13.4, int inhabitants = 0) {
    // Entries built with the same arguments compare equal, which lets tests compare whole lists.
    // There is no "province-name"; a test that needs one inserts it.
    return {{"uid", uid},
            {"name", name},
            {"latitude", latitude},
            {"longitude", longitude},
            {"country", 49},
            {"country-name", "Germany"},
            {"inhabitants", inhabitants},
            {"timezone", "Europe/Berlin"}};
}

// Wraps the same dictionary as place(), so a search hit and a favourite with the same arguments
// describe the same location.
inline model::LocationResult result(int uid, const QString& name, double latitude = 52.5,
                                    double longitude = 13.4, int inhabitants = 0) {
    return model::LocationResult(place(uid, name, latitude, longitude, inhabitants));
}

// Pass nullopt for an observation without a temperature; it still carries the default symbol
// unless that is nullopt too. The date is fixed at noon UTC on 1 June 2013.
inline std::shared_ptr<services::WSObs> observation(std::optional<double> tt,
                                                    std::optional<double> symbol = 1000000) {
    auto obs = std::make_shared<services::WSObs>();
    obs->tt = tt;
    obs->symbol = symbol;
    obs->date = QDateTime(QDate(2013, 6, 1), QTime(12, 0), Qt::UTC);
    return obs;
}

// Changes and announces as the app state does ("HVFavoritesUpdated" on `center`).
class FakeFavoritesStore : public screens::FavoritesStore {
public:
    // Keeps a reference, so the centre has to outlive the store.
    explicit FakeFavoritesStore(platform::NotificationCenter& center) : center_(center) {}
    // A test may assign this directly. Nothing is announced then, unlike with the methods below.
    QVariantList list;
    std::shared_ptr<model::LocationResult> current;
    // Counts the calls of favorites(), so a test can tell whether the list was read again.
    int reads = 0;

    QVariantList favorites() const override {
        // The interface makes this method const, so counting needs the cast. It is valid as long
        // as the store itself is not declared const.
        ++const_cast<FakeFavoritesStore*>(this)->reads;
        return list;
    }
    void deleteFavoriteAtIndex(uint64_t index) override {
        // An index past the end leaves the list alone, for example 3 in a list of three, but the
        // notification is posted all the same.
        if (index < uint64_t(list.size())) list.removeAt(qsizetype(index));
        post(model::kHVFavoriteDeleted, {});
    }
    void moveFavoriteFromIndex(uint64_t from, uint64_t to) override {
        // Both ends are checked. The entry ends up at index `to`: moving 1 to 0 turns [Berlin,
        // Munich] into [Munich, Berlin].
        if (from < uint64_t(list.size()) && to < uint64_t(list.size()))
            list.move(qsizetype(from), qsizetype(to));
        post(model::kHVFavoriteMoved, {});
    }
    // Not part of the interface; tests pass it on as the search screen's add action. It appends
    // without looking for duplicates, and its notification carries the entry.
    void add(const QVariantMap& entry) {
        list.append(entry);
        post(model::kHVFavoriteAdded, entry);
    }
    std::shared_ptr<model::LocationResult> cityObject() const override { return current; }
    // Choosing a city is only stored; it posts nothing.
    void setCityObject(std::shared_ptr<model::LocationResult> location) override {
        current = std::move(location);
    }

private:
    // Called after the list has changed, so an observer that reads favorites() in its callback
    // gets the new state. The entry is left out when empty, as it is for deletions and moves.
    void post(const char* action, const QVariantMap& entry) {
        QVariantMap info{{model::kHVFavoriteActionKey, QString::fromLatin1(action)}};
        if (!entry.isEmpty()) info.insert(model::kHVFavoriteKey, entry);
        center_.postNotificationName(model::kHVFavoritesUpdated, this, info);
    }
    platform::NotificationCenter& center_;
};

// Stored observations by uid; every question is recorded.
class FakeObservations : public screens::ObservationSource {
public:
    // One question as it was asked, with the uid already reduced to a plain number.
    struct Ask {
        int64_t uid;
        bool autoupdate;
    };
    std::map<int64_t, std::shared_ptr<services::WSObs>> stored;
    std::vector<Ask> asked;

    std::vector<std::shared_ptr<services::WSObs>> lastObservations(const model::Location& location,
                                                                   bool autoupdate) override {
        // A location without a uid is recorded and looked up as 0.
        const int64_t uid = location.uid().value_or(0);
        // Recorded before the lookup, so questions about places without an observation count as
        // well.
        asked.push_back({uid, autoupdate});
        auto it = stored.find(uid);
        // An unknown uid gives an empty list, a known one a list with exactly one element.
        if (it == stored.end()) return {};
        return {it->second};
    }
};

// Keeps null observations in the list too, so a test can tell a display that was cleared from one
// that was never touched.
class FakeDisplay : public screens::ObservationDisplay {
public:
    std::vector<std::shared_ptr<services::WSObs>> shown;
    void setObs(std::shared_ptr<services::WSObs> obs) override { shown.push_back(std::move(obs)); }
};

// The screen's widgets: the rows on screen have displays; every call is recorded.
class FakeFavoritesView : public screens::FavoritesView {
public:
    std::vector<screens::IndexPath> visible;
    // Filled on first request. A std::map does not move its elements on insertion, so display
    // pointers handed out earlier stay valid.
    std::map<screens::IndexPath, FakeDisplay> cells;
    std::vector<std::string> calls;
    std::vector<screens::IndexPath> scrolledTo, selected, deleted;
    std::vector<screens::TableViewScrollPosition> scrollPositions, selectPositions;
    bool editing = false;
    bool searchButtonEnabled = true;
    bool searchActive = false;
    QString searchText;
    // What the search near the position tells, and whether it shows that it looks.
    QString locateStatus;
    bool locateLooking = false;

    // The first `count` rows of the favourites are on screen.
    void showRows(int count) {
        // Replaces the former rows. showRows(2) leaves {3, 0} and {3, 1}, section 3 being the
        // favourites.
        visible.clear();
        for (int row = 0; row < count; ++row) visible.push_back({3, row});
    }
    // Compares the whole string, so the argument has to include a suffix such as "setEditing:YES".
    int count(const std::string& call) const {
        return int(std::count(calls.begin(), calls.end(), call));
    }

    void reloadData() override { calls.push_back("reloadData"); }
    std::vector<screens::IndexPath> indexPathsForVisibleRows() const override { return visible; }
    screens::ObservationDisplay* cellForRowAtIndexPath(screens::IndexPath path) override {
        // A row that is not on screen has no cell, so the code under test has to cope with null.
        if (std::find(visible.begin(), visible.end(), path) == visible.end()) return nullptr;
        return &cells[path];
    }
    // Only recorded: `visible` and `cells` stay as they are, and a test that goes on calls
    // showRows() with the new count.
    void deleteRowAtIndexPath(screens::IndexPath path) override {
        calls.push_back("deleteRow");
        deleted.push_back(path);
    }
    void scrollToRowAtIndexPath(screens::IndexPath path,
                                screens::TableViewScrollPosition position) override {
        calls.push_back("scrollToRow");
        scrolledTo.push_back(path);
        scrollPositions.push_back(position);
    }
    void selectRowAtIndexPath(screens::IndexPath path,
                              screens::TableViewScrollPosition position) override {
        calls.push_back("selectRow");
        selected.push_back(path);
        selectPositions.push_back(position);
    }
    void deselectRowAtIndexPath(screens::IndexPath) override { calls.push_back("deselectRow"); }
    void flashScrollIndicators() override { calls.push_back("flashScrollIndicators"); }
    bool isEditing() const override { return editing; }
    // Changes the state as well as recording it, so isEditing() answers correctly afterwards. The
    // second argument is ignored.
    void setEditing(bool value, bool) override {
        calls.push_back(value ? "setEditing:YES" : "setEditing:NO");
        editing = value;
    }
    // Keeps the latest value only. Like the search text and the locate status, it does not appear
    // in `calls`.
    void setSearchButtonEnabled(bool enabled) override { searchButtonEnabled = enabled; }
    void setSearchControllerActive(bool active, bool) override {
        calls.push_back(active ? "searchActive:YES" : "searchActive:NO");
        searchActive = active;
    }
    void setSearchText(const QString& text) override { searchText = text; }
    void setLocateStatus(const QString& text, bool looking) override {
        locateStatus = text;
        locateLooking = looking;
    }
};

// A position source that takes requests and answers none: the test answers through the location
// manager's reports.
class QuietSource : public QGeoPositionInfoSource {
public:
    QuietSource() : QGeoPositionInfoSource(nullptr) {}
    // A default-constructed position is invalid, so there is no earlier fix to fall back on.
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override {}
    void stopUpdates() override {}
    // Ignores the timeout too: no position and no error is emitted, so a lookup stays open until
    // the test reports an outcome to the manager.
    void requestUpdate(int) override {}
};

// Returns at once, where a real dialog would wait for the user.
class FakeAlerts : public platform::AlertPresenter {
public:
    struct Alert {
        QString title, message, button;
    };
    std::vector<Alert> shown;
    void showAlert(const QString& title, const QString& message, const QString& button) override {
        shown.push_back({title, message, button});
    }
};

// Installs itself as the app's presenter while it lives.
class InstalledAlerts : public FakeAlerts {
public:
    // The old presenter is read in the initialiser, before the body replaces it. Nested instances
    // have to end in reverse order, as local variables do, for the right one to come back.
    InstalledAlerts() : previous_(platform::AlertPresenter::shared()) {
        platform::AlertPresenter::setShared(this);
    }
    ~InstalledAlerts() override { platform::AlertPresenter::setShared(previous_); }

private:
    platform::AlertPresenter* previous_;
};

// Sends no answer of its own; the test hands a result to whoever asked.
class FakePlaceSearch : public screens::PlaceSearchClient {
public:
    std::vector<QString> names;
    std::vector<std::pair<float, float>> positions;
    void startSearchForName(const QString& name) override { names.push_back(name); }
    // Longitude comes first, here and in the recorded pair: latitude 52.5 and longitude 13.4 are
    // stored as {13.4f, 52.5f}. They are floats, so compare with float literals.
    void startSearchForLongitude(float longitude, float latitude) override {
        positions.push_back({longitude, latitude});
    }
};

// Records calls without keeping any state; the two values of the active flag become two different
// strings.
class FakeResultsView : public screens::SearchResultsView {
public:
    std::vector<std::string> calls;
    int count(const std::string& call) const {
        return int(std::count(calls.begin(), calls.end(), call));
    }
    void reloadData() override { calls.push_back("reloadData"); }
    void scrollToTop() override { calls.push_back("scrollToTop"); }
    void deselectRowAtIndexPath(screens::IndexPath) override { calls.push_back("deselectRow"); }
    void setSearchDisplayActive(bool active, bool) override {
        calls.push_back(active ? "active:YES" : "active:NO");
    }
    void hideSearchDisplayController() override { calls.push_back("hideSearchDisplayController"); }
};

// Records the notifications of one name on a centre.
struct Recorder {
    // The callback holds `this`, so a Recorder must stay where it was made and not be copied or
    // moved.
    Recorder(platform::NotificationCenter& center, const char* name)
        : token(center.addObserver(
              name, nullptr, [this](const platform::Notification& n) { seen.push_back(n); })) {}
    // Declared before the token, so it exists when the observer is registered and is destroyed
    // after the token.
    std::vector<platform::Notification> seen;
    platform::ObserverToken token;
};

}  // namespace favouritestest
