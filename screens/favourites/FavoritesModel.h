#pragma once
// The rules of the favourites screen, without widgets: the list's four sections (0 to 2 stay
// empty; 3 holds the favourites in the app state's order), each row's latest observation by
// location id, editing (delete and move go to the app state at once), the refreshes that the
// app state's and the weather store's notifications ask for, and the search near the user's
// position. The screen's widgets forward to it; tests drive it with fakes.
//
// The search near the position says at once in the screen that it looks for the position, and
// tells there, never by a dialog, that the machine has no position source or that no position
// came (the root's locate rules); such a notice goes by itself.
//
// While the list scrolls, rows take stored observations without downloads and notifications
// refresh nothing; once it rests, the rows on screen are refreshed. Without a network the
// rows on screen are not refreshed at all.
//
// Main thread only.
#include <QGeoPositionInfo>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/root/RootLocate.h"
#include "model/LocationResult.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "screens/StringLookup.h"
#include "screens/favourites/FavoriteCell.h"
#include "screens/table/IndexPath.h"
#include "services/WeatherRecords.h"

namespace model {
class HVLocationManager;
}

namespace platform {
class AlertPresenter;
}

namespace services {
struct HVAlertsUpdate;
}

namespace screens {

// The app state's favourites and current location (DataStore in the app).
class FavoritesStore {
public:
    virtual ~FavoritesStore() = default;
    // Location dictionaries in display order.
    virtual QVariantList favorites() const = 0;
    virtual void deleteFavoriteAtIndex(uint64_t index) = 0;
    virtual void moveFavoriteFromIndex(uint64_t from, uint64_t to) = 0;
    virtual std::shared_ptr<model::LocationResult> cityObject() const = 0;
    virtual void setCityObject(std::shared_ptr<model::LocationResult> location) = 0;
};

// The latest observation of a place (the weather store in the app).
class ObservationSource {
public:
    virtual ~ObservationSource() = default;
    // Newest first; with `autoupdate` a missing or stale observation is downloaded, and its
    // merge announced ("HVPluviContentDidMergeNotification").
    virtual std::vector<std::shared_ptr<services::WSObs>> lastObservations(
        const model::Location& location, bool autoupdate) = 0;
};

// What the rules ask of the screen's widgets.
class FavoritesView {
public:
    virtual ~FavoritesView() = default;
    virtual void reloadData() = 0;
    virtual std::vector<IndexPath> indexPathsForVisibleRows() const = 0;
    // The row's display while the row is on screen, else null.
    virtual ObservationDisplay* cellForRowAtIndexPath(IndexPath indexPath) = 0;
    // The row slides out to the right; nothing else is reloaded.
    virtual void deleteRowAtIndexPath(IndexPath indexPath) = 0;
    virtual void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position) = 0;
    virtual void selectRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position) = 0;
    virtual void deselectRowAtIndexPath(IndexPath indexPath) = 0;
    virtual void flashScrollIndicators() = 0;
    virtual bool isEditing() const = 0;
    virtual void setEditing(bool editing, bool animated) = 0;
    virtual void setSearchButtonEnabled(bool enabled) = 0;
    // The search bar takes the keyboard (when activating) and the search display follows.
    virtual void setSearchControllerActive(bool active, bool animated) = 0;
    virtual void setSearchText(const QString& text) = 0;
    // What the search near the position tells: `text` in the screen (empty: nothing), and
    // whether it still looks (the locate button shows that it is busy).
    virtual void setLocateStatus(const QString& text, bool looking) = 0;
};

class FavoritesModel {
public:
    static constexpr int kSectionCount = 4;
    static constexpr int kSmartFavoriteSection = 0;
    static constexpr int kFavoritesSection = 3;

    struct Environment {
        FavoritesStore* store = nullptr;       // required
        ObservationSource* weather = nullptr;  // required
        // Whether the network can be reached now (empty: it can).
        std::function<bool()> isReachable;
        // The search near the user's position ("LBSSearch"); empty: none.
        std::function<void(float longitude, float latitude)> startSearchForPosition;
        model::HVLocationManager* locationManager = nullptr;  // null: the shared one
        // Whether the machine has a position source (empty: the location manager's answer).
        std::function<bool()> hasPositionSource;
        // Runs work on the main thread some seconds from now (empty: the main queue's timer).
        app::RootLocate::After after;
        platform::NotificationCenter* center = nullptr;  // null: the default centre
        platform::AlertPresenter* alerts = nullptr;      // null: the installed one
        StringLookup strings;                            // required
        // The user picked a favourite; it is the current location already.
        std::function<void(const model::LocationResult&)> didSelectFavorite;
        // The device idiom (empty: a tablet).
        std::function<bool()> isPhone;
        // Whether a URL has a handler, and opening one (empty: none, nothing).
        std::function<bool(const QUrl&)> canOpenURL;
        std::function<void(const QUrl&)> openURL;
    };

    // Takes the favourites and starts observing (the screen's view has loaded).
    FavoritesModel(Environment environment, FavoritesView& view);
    ~FavoritesModel();
    FavoritesModel(const FavoritesModel&) = delete;
    FavoritesModel& operator=(const FavoritesModel&) = delete;

    // MARK: sections and rows

    int numberOfSections() const { return kSectionCount; }
    int numberOfRowsInSection(int section) const;
    // The row's place; nothing for a row that does not exist.
    std::optional<model::LocationResult> locationAt(IndexPath indexPath) const;
    const QVariantList& favorites() const { return favorites_; }

    // Gives the row its place's latest observation (none for a place without a location id).
    void loadDataForCell(ObservationDisplay& cell, IndexPath indexPath);
    // The rows on screen, when the network can be reached.
    void reloadVisibleRows();
    // The favourite's row (when on screen).
    void reloadRowWithLocationID(int64_t uid);

    // MARK: appearance

    // Refreshes the rows and selects the current location's row, centred.
    void viewWillAppear();
    // Ends editing.
    void viewWillDisappear();
    bool isVisible() const { return isVisible_; }

    // MARK: the list

    void didSelectRowAtIndexPath(IndexPath indexPath);
    bool canEditRowAtIndexPath(IndexPath indexPath) const;
    bool canMoveRowAtIndexPath(IndexPath indexPath) const;
    void moveRowAtIndexPath(IndexPath from, IndexPath to);
    void commitDeleteForRowAtIndexPath(IndexPath indexPath);

    void scrollViewDidScroll() { isScrolling_ = true; }
    void scrollViewDidEndDragging(bool decelerate);
    void scrollViewDidEndDecelerating() { scrollingEnded(); }
    bool isScrolling() const { return isScrolling_; }

    // MARK: actions

    void toggleEditing();
    void showSearch();
    void locationSearchBarCancelButtonPressed();
    // The search near the user's position; see updateLocation. Without a fix the screen says
    // at once that it looks, or that the machine has no position source.
    void locateMe();
    // With the position asked for: the search display opens with the text " " and the places
    // near it are searched; without a position: the screen says so for a while.
    void updateLocation(const std::optional<QGeoPositionInfo>& location);
    const app::RootLocate& locate() const { return *locate_; }
    // Whether a locate request waits for a position (one for all screens).
    static bool isLocateRequestPending();
    // The sibling app at the current location when it is installed, else its store page.
    void bannerButtonPressed();

    // MARK: notifications and service reports

    void favoritesDidChange(const platform::Notification& notification);
    void pluviUpdated(const platform::Notification& notification);
    // Fresh alerts of a place that a row asked the alert service for: its row, when on screen.
    void alertsUpdated(const services::HVAlertsUpdate& update);
    void didUpdateLocation(const platform::Notification& notification);
    // The location-id tiles arrived.
    void locationServiceDownloadComplete();
    // A position search or a location-id download failed.
    void downloadFailed(const platform::Error& error);

private:
    void scrollingEnded();
    QVariantList freshFavorites() const;
    void showLocateNotice(app::RootLocate::Notice notice);

    Environment env_;
    FavoritesView& view_;
    model::HVLocationManager& locationManager_;
    QVariantList favorites_;
    bool isScrolling_ = false;
    bool isVisible_ = false;
    std::vector<platform::ObserverToken> observers_;
    app::RootLocate::After after_;
    std::unique_ptr<app::RootLocate> locate_;
    // Tells a notice's end from that of one shown after it.
    uint64_t locateNotices_ = 0;
    std::shared_ptr<FavoritesModel*> self_;
};

}  // namespace screens
