#pragma once
// The rules of the place search: what the user types is searched 0.5 s after the last
// keystroke (one timer, restarted by every keystroke), in the local store of places for most
// text lengths and on the place search service for every third one (3, 6, 9, ...), which fills
// the local store for the lengths in between. A text typed faster than the timer skips those
// lengths: when the store finds nothing for a text of 3 characters or more that does not begin
// with the one last sent to the service, the service is asked too, since the store was never
// filled for it. Local hits are ranked (SearchRanking); the service's answers are shown as they
// come. A picked result becomes a favourite on a phone and is shown on the globe on a tablet;
// the add button makes a favourite on both.
//
// Main thread only. The results view and the services are the caller's and outlive the model.
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "model/LocationResult.h"
#include "screens/StringLookup.h"
#include "screens/search/PlaceSearchClient.h"
#include "screens/table/IndexPath.h"
#include "services/GeoSearch.h"

namespace model {
class HVLocationManager;
class LocationStore;
}  // namespace model

namespace platform {
class AlertPresenter;
class NotificationCenter;
}  // namespace platform

namespace screens {

// Posted when a place was picked on a tablet (object the search screen, "location": the
// model::LocationResult), for the globe screen to show it.
inline constexpr char kHVFavoriteWasSelectInSearch[] = "HVFavoriteWasSelectInSearch";
inline constexpr char kSearchLocationKey[] = "location";

// What the rules ask of the search display and its results list.
class SearchResultsView {
public:
    virtual ~SearchResultsView() = default;
    virtual void reloadData() = 0;
    // Row 0 of section 0 at the top, not animated.
    virtual void scrollToTop() = 0;
    virtual void deselectRowAtIndexPath(IndexPath indexPath) = 0;
    // The search display on or off.
    virtual void setSearchDisplayActive(bool active, bool animated) = 0;
    // Asks the screen with the search bar to end the search.
    virtual void hideSearchDisplayController() = 0;
};

class PlaceSearchModel {
public:
    static constexpr int kDebounceMs = 500;
    // Shorter texts start no search.
    static constexpr int kMinimumSearchLength = 2;
    // Every text length that is a multiple of this goes to the network.
    static constexpr int kNetworkLengthStep = 3;
    // The most places a local search shows, the best ranked: the store keeps every place the
    // service answered, and earlier builds kept whole answers however long.
    static constexpr size_t kMaxLocalPlaces = 100;
    static constexpr int kCitySection = 0;
    static constexpr int kPOISection = 1;

    struct Environment {
        model::LocationStore* store = nullptr;  // required
        PlaceSearchClient* client = nullptr;    // required
        // Adds a favourite (DataStore's addFavorite in the app).
        std::function<void(const QVariantMap& favorite)> addFavorite;
        // The device idiom, asked at each pick.
        std::function<bool()> isPhone;
        // The user's position for the ranking (null: none).
        model::HVLocationManager* locationManager = nullptr;
        platform::NotificationCenter* center = nullptr;  // null: the default centre
        platform::AlertPresenter* alerts = nullptr;      // null: the installed one
    };

    PlaceSearchModel(Environment environment, SearchResultsView& view);
    // Consumes a pending tablet pick (see willEndSearch).
    ~PlaceSearchModel();
    PlaceSearchModel(const PlaceSearchModel&) = delete;
    PlaceSearchModel& operator=(const PlaceSearchModel&) = delete;

    // MARK: the results: section 0 the cities, section 1 the points of interest

    int numberOfSections() const { return 2; }
    int numberOfRowsInSection(int section) const;
    // Null for any other section.
    const std::vector<model::LocationResult>* contentArrayForSection(int section) const;
    std::optional<model::LocationResult> placeAt(IndexPath indexPath) const;
    // The localisation key of the section's header; empty for an empty section.
    QString titleKeyForHeaderInSection(int section) const;
    const services::GeoSearchResult& searchResult() const { return searchResult_; }

    // MARK: typing and searching

    // The bar's text changed: a trimmed text of 2 characters or more (re)starts the timer for
    // it; a shorter one starts nothing and leaves the results. Answers false: the search
    // reloads the list itself.
    bool shouldReloadTableForSearchString(const QString& text);
    const QTimer& searchTimer() const { return searchTimer_; }
    const QString& pendingSearchText() const { return pendingText_; }
    // The timer's step: the network for lengths that are multiples of 3, else the store, and
    // the network too when the store finds nothing for a text of 3 or more that does not begin
    // with the one the network was asked for last.
    void doSearchForString(const QString& text);
    void doLocalSearchForString(const QString& text);
    // The search button: the bar's text goes to the network as it stands.
    void searchBarSearchButtonClicked(const QString& text);

    // MARK: the service's answers (main thread)

    // Every answer but a location lookup replaces the results; its places go to the store.
    void searchReceived(const services::GeoSearchResult& result);
    void searchFailed(const platform::Error& error);

    // MARK: picks

    void didSelectRowAtIndexPath(IndexPath indexPath);
    void addFavoriteButtonPressed(IndexPath indexPath);
    bool didSelectRow() const { return didSelectRow_; }

    // MARK: the search display

    // Its results list was made.
    void didLoadSearchResultsTableView() { didSelectRow_ = false; }
    // A pending tablet pick is announced ("HVFavoritesUpdated"); otherwise the screen with
    // the bar is asked to end the search.
    void willEndSearch();

private:
    void makeFavorite(const model::LocationResult& place);
    void postFavoritesUpdated();
    std::optional<model::LocationCoordinate2D> currentPosition() const;

    Environment env_;
    SearchResultsView& view_;
    platform::NotificationCenter& center_;
    services::GeoSearchResult searchResult_;
    QTimer searchTimer_;
    QString pendingText_;
    // What the timer last sent to the network (none after a failure): the store holds its
    // places, so longer texts that begin with it are found locally.
    std::optional<QString> networkText_;
    bool didSelectRow_ = false;
    // Held while the store is read for a search and while an answer's places go into it, so
    // that a search never reads a half-filled answer.
    std::mutex storeLock_;
};

}  // namespace screens
