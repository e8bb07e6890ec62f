/*
 * Turns typed text into place results and picked results into favourites. Typing restarts a timer,
 * and when it fires the text is looked up in the local store, on the network or in both, depending
 * on its length and on what was found. Network answers are written to the store, so later local
 * searches can draw on them, and then replace the shown result. Picks are either announced by
 * notification or made favourites here, depending on the device. The store calls run under
 * storeLock_, and an unreadable store is logged while the search or pick carries on.
 */
#include "screens/search/PlaceSearchModel.h"

#include <QDebug>

#include "model/DataStore.h"
#include "model/HVLocationManager.h"
#include "model/LocationStore.h"
#include "platform/AlertPresenter.h"
#include "platform/NetworkActivityIndicator.h"
#include "platform/NotificationCenter.h"
#include "screens/search/SearchRanking.h"

namespace screens {
namespace {

const std::vector<model::LocationResult> kNoPlaces;

}  // namespace

PlaceSearchModel::PlaceSearchModel(Environment environment, SearchResultsView& view)
    : env_(std::move(environment)),
      view_(view),
      center_(env_.center ? *env_.center : platform::NotificationCenter::defaultCenter()) {
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kDebounceMs);
    // The text is read when the timer fires, so of several quick keystrokes the last accepted one
    // is searched.
    QObject::connect(&searchTimer_, &QTimer::timeout, [this] { doSearchForString(pendingText_); });
}

// A pick that was announced but not yet followed by willEndSearch still gets its favourites update
// here.
PlaceSearchModel::~PlaceSearchModel() {
    if (didSelectRow_) {
        didSelectRow_ = false;
        postFavoritesUpdated();
    }
}

// ---- results

const std::vector<model::LocationResult>* PlaceSearchModel::contentArrayForSection(
    int section) const {
    if (section == kCitySection) return &searchResult_.cityNode;
    if (section == kPOISection) return &searchResult_.poiNode;
    return nullptr;
}

int PlaceSearchModel::numberOfRowsInSection(int section) const {
    const auto* places = contentArrayForSection(section);
    return places ? int(places->size()) : 0;
}

// Returns a copy, so the place stays valid when a new answer or a hidden display changes the
// results. A section or row outside the results gives nullopt.
std::optional<model::LocationResult> PlaceSearchModel::placeAt(IndexPath indexPath) const {
    const auto* places = contentArrayForSection(indexPath.section);
    if (!places || indexPath.row < 0 || indexPath.row >= int(places->size())) return std::nullopt;
    return (*places)[size_t(indexPath.row)];
}

QString PlaceSearchModel::titleKeyForHeaderInSection(int section) const {
    // An empty section gets an empty key and so no title.
    if (numberOfRowsInSection(section) == 0) return {};
    return section == kCitySection ? QStringLiteral("Cities")
                                   : QStringLiteral("Points of Interest");
}

// ---- searching

bool PlaceSearchModel::shouldReloadTableForSearchString(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= kMinimumSearchLength) {
        pendingText_ = trimmed;
        searchTimer_.start();  // a keystroke within the delay starts it again
    }
    // The searches reload the table themselves once they have results, so the caller need not.
    return false;
}

// A length that is a multiple of kNetworkLengthStep goes straight to the network. Other lengths
// try the store first and stop there if it finds a city, if the text is shorter than one step, or
// if the network was already asked for its beginning: after a request for "Ber", "berlin" counts
// as asked, because case is ignored.
void PlaceSearchModel::doSearchForString(const QString& text) {
    if (text.size() % kNetworkLengthStep != 0) {
        doLocalSearchForString(text);
        // Typed faster than the timer, the text skipped its network length: the store was never
        // filled for it, and the network is asked unless it was asked for the text's beginning.
        const bool asked = networkText_ && text.startsWith(*networkText_, Qt::CaseInsensitive);
        if (!searchResult_.cityNode.empty() || text.size() < kNetworkLengthStep || asked) return;
    }
    // Remembered before the request goes out, so longer texts with this beginning do not ask again
    // unless the request fails.
    networkText_ = text;
    platform::setNetworkActivityIndicatorVisible(true);
    env_.client->startSearchForName(text);
}

void PlaceSearchModel::doLocalSearchForString(const QString& text) {
    std::lock_guard lock(storeLock_);
    std::vector<model::LocationResult> found;
    try {
        if (auto places = env_.store->localSearchLocations(text)) found = std::move(*places);
    } catch (const model::HVPersistantStoreNotFoundException& e) {
        // Without the store only the network finds places.
        qWarning("Place search: the local store cannot be read: %s", e.what());
    }
    // Clears the points of interest of an earlier network answer too, since local hits fill the
    // city section alone. If the store failed or found nothing, the table becomes empty.
    searchResult_ = {};
    searchResult_.cityNode =
        rankedSearchResults(std::move(found), text, currentPosition(), kMaxLocalPlaces);
    view_.reloadData();
    if (!searchResult_.cityNode.empty()) view_.scrollToTop();
}

// The search button skips the delay, the length rule and the store.
void PlaceSearchModel::searchBarSearchButtonClicked(const QString& text) {
    platform::setNetworkActivityIndicatorVisible(true);
    env_.client->startSearchForName(text);
}

// Gives nullopt without a location manager or a fix; the ranking then has to do without a
// position.
std::optional<model::LocationCoordinate2D> PlaceSearchModel::currentPosition() const {
    if (!env_.locationManager) return std::nullopt;
    const auto fix = env_.locationManager->currentLocationOrNil();
    if (!fix) return std::nullopt;
    return model::LocationCoordinate2D{fix->coordinate().latitude(), fix->coordinate().longitude()};
}

// ---- answers

void PlaceSearchModel::searchReceived(const services::GeoSearchResult& result) {
    platform::setNetworkActivityIndicatorVisible(false);
    // A lookup answer leaves the store and the shown results as they are.
    if (result.searchMethod == services::kLocationLookup) {
        view_.reloadData();
        return;
    }
    {
        std::lock_guard lock(storeLock_);
        try {
            // Both kinds of place are stored. An exception ends the loop at that place, but the
            // whole answer is still shown below.
            for (const auto* places : {&result.cityNode, &result.poiNode})
                for (const auto& place : *places) env_.store->addLocation(place);
        } catch (const model::HVPersistantStoreNotFoundException& e) {
            qWarning("Place search: the answer's places are not kept: %s", e.what());
        }
    }
    searchResult_ = result;
    view_.reloadData();
    if (!searchResult_.cityNode.empty()) view_.scrollToTop();
}

void PlaceSearchModel::searchFailed(const platform::Error& error) {
    platform::setNetworkActivityIndicatorVisible(false);
    // Without this reset, longer texts with the same beginning would count as asked and stay
    // without network results.
    networkText_.reset();  // the store did not get its places
    const QString title = QStringLiteral("Error");
    const QString message = QStringLiteral("The search could not be completed! %1")
                                .arg(QString::fromStdString(error.description));
    const QString button = QStringLiteral("OK");
    if (env_.alerts)
        env_.alerts->showAlert(title, message, button);
    else
        platform::AlertPresenter::present(title, message, button);
}

// ---- picks

void PlaceSearchModel::didSelectRowAtIndexPath(IndexPath indexPath) {
    const auto place = placeAt(indexPath);
    if (!place) return;
    // Without an isPhone function the device is treated as no phone. There the pick is just
    // announced, and didSelectRow_ notes that a favourites update is owed when the search ends.
    if (!env_.isPhone || !env_.isPhone()) {
        didSelectRow_ = true;
        center_.postNotificationName(kHVFavoriteWasSelectInSearch, this,
                                     {{kSearchLocationKey, QVariant::fromValue(*place)}});
        view_.deselectRowAtIndexPath(indexPath);
        return;
    }
    view_.hideSearchDisplayController();
    // Uses the copy taken above, so hiding the display first cannot lose the place.
    makeFavorite(*place);
    view_.setSearchDisplayActive(false, true);
}

void PlaceSearchModel::addFavoriteButtonPressed(IndexPath indexPath) {
    view_.hideSearchDisplayController();
    // A path that no longer names a row adds nothing, though the display is hidden all the same.
    if (const auto place = placeAt(indexPath)) makeFavorite(*place);
}

void PlaceSearchModel::makeFavorite(const model::LocationResult& place) {
    // Marked first, so that the favourite's dictionary carries the mark too.
    model::LocationResult favorite = place;
    favorite.setFavorite(1);
    QVariantMap entry;
    try {
        entry = favorite.asDict();
    } catch (const model::HVInvalidLocationException& e) {
        qWarning("Place search: %s cannot become a favourite: %s",
                 qPrintable(favorite.name().value_or(QString())), e.what());
        // A place that cannot be turned into a dictionary reaches neither the favourites nor the
        // store.
        return;
    }
    // Handed over before the store is touched, so a missing store does not cost the user the
    // favourite.
    if (env_.addFavorite) env_.addFavorite(entry);
    std::lock_guard lock(storeLock_);
    try {
        env_.store->addLocation(favorite);
    } catch (const model::HVPersistantStoreNotFoundException& e) {
        qWarning("Place search: the favourite is not kept in the local store: %s", e.what());
    }
}

// ---- the search display

void PlaceSearchModel::willEndSearch() {
    if (didSelectRow_) {
        // Cleared before posting, so one pick leads to one update and the destructor does not
        // repeat it.
        didSelectRow_ = false;
        postFavoritesUpdated();
    } else {
        view_.hideSearchDisplayController();
    }
}

void PlaceSearchModel::postFavoritesUpdated() {
    center_.postNotificationName(model::kHVFavoritesUpdated, this);
}

}  // namespace screens
