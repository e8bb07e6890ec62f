/*
 * Keeps a snapshot of the store's favourites and turns user actions, notifications and service
 * reports into calls on the FavoritesView. A change made here goes to the store first, then the
 * snapshot is read back, and the view is told last where it needs telling, so row numbers match
 * what the view asks for. Rows get their observation through loadDataForCell, whose behaviour
 * follows the scrolling flag. A locate request runs from locateMe to updateLocation, either at
 * once or through the location manager's notification, and ends in a position search or a notice.
 */
#include "screens/favourites/FavoritesModel.h"

#include <QDebug>

#include "model/DataStore.h"
#include "model/HVLocationManager.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "screens/favourites/SiblingApp.h"
#include "services/HVAlertService.h"
#include "services/WeatherService.h"

namespace screens {
namespace {

// One locate request for all favourites screens: a position that arrives while any of them
// shows serves it.
bool locateRequestPending = false;

// Reads a favourite's id from its dictionary. An entry without a usable id gives nullopt, which
// compares unequal to every number, so the searches below pass over it.
std::optional<int64_t> uidOf(const QVariant& entry) {
    const auto uid = model::dictionaryIntValue(entry.toMap().value(model::locationkeys::kUid));
    if (!uid) return std::nullopt;
    return int64_t(*uid);
}

}  // namespace

// The initialisers read env_, not the parameter, which has been moved from by then. They also lean
// on the member order in the class: env_ comes before everything that picks a default from it, and
// after_ before locate_, which is built with it.
FavoritesModel::FavoritesModel(Environment environment, FavoritesView& view)
    : env_(std::move(environment)),
      view_(view),
      locationManager_(env_.locationManager ? *env_.locationManager
                                            : model::HVLocationManager::sharedManager()),
      after_(env_.after ? env_.after
                        : [](double seconds,
                             std::function<void()>
                                 work) { platform::dispatchMainAfter(seconds, std::move(work)); }),
      locate_(std::make_unique<app::RootLocate>(
          after_, [this](app::RootLocate::Notice notice) { showLocateNotice(notice); })),
      self_(std::make_shared<FavoritesModel*>(this)) {
    favorites_ = freshFavorites();
    platform::NotificationCenter& center =
        env_.center ? *env_.center : platform::NotificationCenter::defaultCenter();
    // The callbacks capture this, so the tokens are kept in the model itself.
    observers_.push_back(
        center.addObserver(model::kHVFavoritesUpdated, nullptr,
                           [this](const platform::Notification& n) { favoritesDidChange(n); }));
    observers_.push_back(
        center.addObserver(model::kHVLocationManagerDidUpdateLocation, nullptr,
                           [this](const platform::Notification& n) { didUpdateLocation(n); }));
    observers_.push_back(
        center.addObserver(services::kHVPluviContentDidMergeNotification, nullptr,
                           [this](const platform::Notification& n) { pluviUpdated(n); }));
}

// Runs before the members are torn down: a delayed end of a notice that still reaches the shared
// pointer finds null in it and leaves the view alone.
FavoritesModel::~FavoritesModel() { *self_ = nullptr; }

QVariantList FavoritesModel::freshFavorites() const { return env_.store->favorites(); }

// ---- sections and rows

int FavoritesModel::numberOfRowsInSection(int section) const {
    return section == kFavoritesSection ? int(favorites_.size()) : 0;
}

// Checks against the snapshot, not the store. With 3 favourites, rows 0 to 2 of section 3 give a
// place; row 3, row -1 and any other section give nullopt.
std::optional<model::LocationResult> FavoritesModel::locationAt(IndexPath indexPath) const {
    if (indexPath.section != kFavoritesSection || indexPath.row < 0 ||
        indexPath.row >= favorites_.size())
        return std::nullopt;
    return model::LocationResult(favorites_[indexPath.row].toMap());
}

// The cell is given a result even when there is none: a missing row, a missing id, an empty answer
// or a failed lookup all hand over null. A reused cell would otherwise keep the temperature and
// symbol of the row it showed before.
void FavoritesModel::loadDataForCell(ObservationDisplay& cell, IndexPath indexPath) {
    std::shared_ptr<services::WSObs> obs;
    const auto location = locationAt(indexPath);
    // A missing id and an id of 0 both count as no id. The check also guarantees the value that
    // the warning below reads.
    if (location && location->uid().value_or(0) != 0) {
        try {
            const auto observations = env_.weather->lastObservations(*location, !isScrolling_);
            if (!observations.empty()) obs = observations.front();
        } catch (const std::exception& e) {
            qWarning("Favourites: no observation for %d: %s", *location->uid(), e.what());
        }
        // Fresh strings in the user's units, unless the list is moving.
        if (obs && !isScrolling_) obs->resetCache();
    }
    cell.setObs(std::move(obs));
}

void FavoritesModel::reloadVisibleRows() {
    if (env_.isReachable && !env_.isReachable()) return;
    for (IndexPath path : view_.indexPathsForVisibleRows())
        if (ObservationDisplay* cell = view_.cellForRowAtIndexPath(path))
            loadDataForCell(*cell, path);
}

// Ids are compared in 64 bits. The search stops at the first entry with the id, whether or not its
// row is on screen.
void FavoritesModel::reloadRowWithLocationID(int64_t uid) {
    for (int row = 0; row < favorites_.size(); ++row) {
        if (uidOf(favorites_[row]) != uid) continue;
        const IndexPath path{kFavoritesSection, row};
        if (ObservationDisplay* cell = view_.cellForRowAtIndexPath(path))
            loadDataForCell(*cell, path);
        return;
    }
}

// ---- appearance

void FavoritesModel::viewWillAppear() {
    isVisible_ = true;
    reloadVisibleRows();
    const auto current = env_.store->cityObject();
    // Without a current place that has an id there is nothing to select; the rows have been
    // refreshed all the same.
    if (!current || !current->uid() || favorites_.isEmpty()) return;
    for (int row = 0; row < favorites_.size(); ++row) {
        if (uidOf(favorites_[row]) != int64_t(*current->uid())) continue;
        view_.reloadData();
        view_.selectRowAtIndexPath({kFavoritesSection, row}, TableViewScrollPosition::Middle);
        view_.flashScrollIndicators();
        return;
    }
}

void FavoritesModel::viewWillDisappear() {
    isVisible_ = false;
    // The check matters because toggleEditing would otherwise start editing. Going through it also
    // enables the search button again.
    if (view_.isEditing()) toggleEditing();
}

// ---- the list

void FavoritesModel::didSelectRowAtIndexPath(IndexPath indexPath) {
    view_.deselectRowAtIndexPath(indexPath);
    const auto location = locationAt(indexPath);
    if (!location) return;
    // The store is updated before the callback runs, so a listener that reads the current place
    // from the store gets the picked one.
    env_.store->setCityObject(std::make_shared<model::LocationResult>(*location));
    if (env_.didSelectFavorite) env_.didSelectFavorite(*location);
}

bool FavoritesModel::canEditRowAtIndexPath(IndexPath indexPath) const {
    return indexPath.section == kFavoritesSection && indexPath.row >= 0 &&
           indexPath.row < favorites_.size();
}

bool FavoritesModel::canMoveRowAtIndexPath(IndexPath indexPath) const {
    return canEditRowAtIndexPath(indexPath);
}

void FavoritesModel::moveRowAtIndexPath(IndexPath from, IndexPath to) {
    if (from.section != kFavoritesSection || to.section != kFavoritesSection ||
        from.row == to.row || from.row < 0 || to.row < 0) {
        // A move that changes nothing or leaves the favourites section never reaches the store;
        // the reload puts the list back to the snapshot's order.
        view_.reloadData();
        return;
    }
    env_.store->moveFavoriteFromIndex(uint64_t(from.row), uint64_t(to.row));
    // The order is read back from the store, which decides it, and not worked out here.
    favorites_ = freshFavorites();
}

void FavoritesModel::commitDeleteForRowAtIndexPath(IndexPath indexPath) {
    if (!canEditRowAtIndexPath(indexPath)) return;
    // Taken before the store is touched, to compare with afterwards: 5 before and 4 after lets the
    // single row slide out, while 5 before and 5 after reloads the list.
    const qsizetype before = favorites_.size();
    env_.store->deleteFavoriteAtIndex(uint64_t(indexPath.row));
    // Must come before the view is told, because the table asks this model for its row count.
    favorites_ = freshFavorites();
    // The list and the favourites must agree: when the store did not remove exactly that one,
    // the whole list is shown again.
    if (favorites_.size() == before - 1)
        view_.deleteRowAtIndexPath(indexPath);
    else
        view_.reloadData();
}

void FavoritesModel::scrollViewDidEndDragging(bool decelerate) {
    // A drag that goes on by its own momentum keeps the flag set until
    // scrollViewDidEndDecelerating.
    if (!decelerate) scrollingEnded();
}

void FavoritesModel::scrollingEnded() {
    // Cleared before the reload, since loadDataForCell allows downloads and fresh strings only
    // while the flag is off.
    isScrolling_ = false;
    reloadVisibleRows();
}

// ---- actions

void FavoritesModel::toggleEditing() {
    // Leaving is handled before the test for an empty list, so editing can still be ended after
    // the last favourite was deleted.
    if (view_.isEditing()) {
        view_.setEditing(false, true);
        view_.setSearchButtonEnabled(true);
        return;
    }
    if (favorites_.isEmpty()) return;
    view_.setEditing(true, true);
    view_.setSearchButtonEnabled(false);
}

void FavoritesModel::showSearch() {
    view_.setSearchControllerActive(true, true);
    // Only ever ends editing here, which also enables the search button again.
    if (view_.isEditing()) toggleEditing();
}

void FavoritesModel::locationSearchBarCancelButtonPressed() {
    view_.setSearchControllerActive(false, true);
}

void FavoritesModel::locateMe() {
    if (!model::HVLocationManager::locationServicesEnabled()) {
        // The press itself is answered, with how to allow access.
        locate_->answered();
        model::HVLocationManager::showNoLocationServicesMessage();
        return;
    }
    // Set before the position is asked for, because updateLocation drops any position that no
    // request waits for.
    locateRequestPending = true;
    // A position that is known already is used straight away, without a notice that the screen is
    // looking.
    if (const auto location = locationManager_.currentLocation()) {
        updateLocation(location);
        return;
    }
    // Asking started the position source: its answer comes as the location manager's news.
    locate_->look(env_.hasPositionSource ? env_.hasPositionSource()
                                         : locationManager_.hasPositionSource());
}

void FavoritesModel::updateLocation(const std::optional<QGeoPositionInfo>& location) {
    // The first answer uses up the request. Later positions from the location manager end here and
    // do not open the search again.
    if (!locateRequestPending) return;
    locateRequestPending = false;
    if (!location) {
        // Told in the screen: a dialog that comes seconds later would take the next click.
        locate_->news(false, !model::HVLocationManager::locationServicesEnabled());
        return;
    }
    locate_->answered();
    // The search display is open and its text set before the search starts, so the results find it
    // in place.
    view_.setSearchControllerActive(true, true);
    view_.setSearchText(QStringLiteral(" "));
    // The callback takes the longitude first, and both coordinates are narrowed from double to
    // float.
    if (env_.startSearchForPosition)
        env_.startSearchForPosition(float(location->coordinate().longitude()),
                                    float(location->coordinate().latitude()));
}

bool FavoritesModel::isLocateRequestPending() { return locateRequestPending; }

void FavoritesModel::showLocateNotice(app::RootLocate::Notice notice) {
    using Notice = app::RootLocate::Notice;
    // A locate that ended (no source, or no position within the wait) waits for nothing more.
    if (notice != Notice::Looking) locateRequestPending = false;
    // Numbers the notices so that a timer clears only its own. If notice 1 starts a timer and
    // notice 2 follows, the timer finds 2 where it kept 1 and leaves the newer text.
    const uint64_t shown = ++locateNotices_;
    const char* key = app::RootLocate::key(notice);
    view_.setLocateStatus(key ? env_.strings(QString::fromUtf8(key)) : QString(),
                          notice == Notice::Looking);
    // Only these two go by themselves; any other notice stays until the next one replaces it.
    if (notice != Notice::Unavailable && notice != Notice::NotFound) return;
    after_(app::RootLocate::kNoticeSeconds, [self = std::weak_ptr<FavoritesModel*>(self_), shown] {
        const auto alive = self.lock();
        // The lock fails once the model is gone, and the inner pointer is null while it is being
        // destroyed.
        if (!alive || !*alive) return;
        FavoritesModel& me = **alive;
        if (me.locateNotices_ == shown) me.view_.setLocateStatus({}, false);
    });
}

void FavoritesModel::bannerButtonPressed() {
    if (!env_.openURL) return;
    const QUrl capability(QString::fromLatin1(kSiblingCapabilityURL));
    // Without a canOpenURL callback the sibling app counts as not installed and the store page
    // opens.
    if (env_.canOpenURL && env_.canOpenURL(capability)) {
        const auto current = env_.store->cityObject();
        env_.openURL(siblingURLForLocation(current.get()));
        return;
    }
    // The argument is true for a tablet: a missing isPhone gives true, one that answers true gives
    // false.
    env_.openURL(siblingStorePageURL(!env_.isPhone || !env_.isPhone()));
}

// ---- notifications and reports

void FavoritesModel::favoritesDidChange(const platform::Notification& notification) {
    const QVariantMap& info = notification.userInfo;
    // Deletions and moves were made here and are shown already.
    if (!info.isEmpty() && info.value(model::kHVFavoriteActionKey).toString() !=
                               QLatin1String(model::kHVFavoriteAdded))
        return;
    favorites_ = freshFavorites();
    view_.reloadData();
    // A notification without details says only that the list changed, so there is no row to scroll
    // to.
    if (info.isEmpty()) return;
    int row = -1;
    if (const auto added = uidOf(info.value(model::kHVFavoriteKey))) {
        for (int i = 0; i < favorites_.size() && row < 0; ++i)
            if (uidOf(favorites_[i]) == added) row = i;
    }
    // When the added place is not found by id, the last row stands in for it: with 4 favourites
    // that is row 3. An empty list gives -1 and no scroll.
    if (row < 0) row = int(favorites_.size()) - 1;
    if (row >= 0)
        view_.scrollToRowAtIndexPath({kFavoritesSection, row}, TableViewScrollPosition::Top);
    // The scroll just asked for may be reported as scrolling, with no drag whose end would clear
    // the flag. Left set, it would keep the reload below from downloading.
    isScrolling_ = false;
    reloadVisibleRows();
}

void FavoritesModel::pluviUpdated(const platform::Notification& notification) {
    if (isScrolling_) return;
    // Tested for validity first, since a missing value would convert to id 0.
    const QVariant uid = notification.userInfo.value(services::kWeatherUidKey);
    if (uid.isValid()) reloadRowWithLocationID(uid.toLongLong());
}

void FavoritesModel::alertsUpdated(const services::HVAlertsUpdate& update) {
    // Nothing is lost by skipping while the list moves: scrollingEnded loads the visible rows
    // again.
    if (isScrolling_ || !update.location) return;
    if (const auto uid = update.location->uid()) reloadRowWithLocationID(*uid);
}

void FavoritesModel::didUpdateLocation(const platform::Notification& notification) {
    // A hidden screen leaves the request pending, so the screen that shows can answer it.
    if (!isVisible_) return;
    // A missing value or one of another type becomes nullopt, which updateLocation reports as no
    // position found.
    const QVariant fix = notification.userInfo.value(model::kNewLocationKey);
    updateLocation(fix.canConvert<QGeoPositionInfo>()
                       ? std::optional<QGeoPositionInfo>(fix.value<QGeoPositionInfo>())
                       : std::nullopt);
}

void FavoritesModel::locationServiceDownloadComplete() {
    // Has an effect only while a locate request is pending.
    updateLocation(locationManager_.currentLocation());
}

void FavoritesModel::downloadFailed(const platform::Error& error) {
    const QString title = env_.strings(QStringLiteral("Error"));
    // The error's description takes the place of %@ in the translated text.
    const QString message = platform::Localization::format(
        env_.strings(QStringLiteral("The search could not be completed. %@")),
        {QString::fromStdString(error.description)});
    const QString button = env_.strings(QStringLiteral("OK"));
    if (env_.alerts)
        env_.alerts->showAlert(title, message, button);
    else
        platform::AlertPresenter::present(title, message, button);
}

}  // namespace screens
