#pragma once
// The favourites screen: the user's favourite places with their latest observed weather and
// local time; picking one makes it the current location, and the list can be edited (delete,
// drag to another place). A search bar over the list (the place search screen serves it)
// finds places to add; "locate me" searches near the user's position; the banner opens the
// sibling app or its store page. On a phone the edit and search buttons sit in the navigation
// bar, on a tablet in the tool bar under the list. While "locate me" looks for the position its
// button shows that it is busy, and a line over the tool bar says what it looks for or that no
// position came; the line takes no clicks.
//
// The screen makes its own position search, the location-id lookup and the shared alert
// service when it loads (at creation). Its rules are FavoritesModel's; the widgets forward.
#include <QPointer>
#include <memory>

#include "app/presentation/ViewController.h"
#include "app/root/HVFavoritesViewControllerDelegate.h"
#include "screens/BundleImages.h"
#include "screens/StringLookup.h"
#include "screens/clock/HVClock.h"
#include "screens/favourites/FavoritesModel.h"
#include "screens/search/SearchPluginController.h"
#include "screens/search/ServiceCallbacks.h"
#include "screens/table/TableView.h"

class QAbstractButton;
class QLabel;
class QToolButton;

namespace app {
class Storyboard;
}
namespace services {
class HVAlertService;
class HVAlertServiceObserver;
class HVLocationIDService;
}  // namespace services

namespace screens {

class GeoPlaceSearch;

class HVFavoritesViewController : public app::ViewController,
                                  public app::FavoritesScreen,
                                  public FavoritesView,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public SearchHost {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = app::kFavoritesViewController;
    static constexpr int kRowHeight = 60;
    static constexpr QSize kPopoverSize{320, 480};

    struct Environment {
        StringLookup strings;  // empty: the app's
        ImageLookup images;    // empty: the app bundle's
        // Makes the place search screen ("searchPluginController"); null: no search.
        const app::Storyboard* storyboard = nullptr;
        // The device idiom (empty: a tablet).
        std::function<bool()> isPhone;
        FavoritesStore* favorites = nullptr;   // null: the app state's
        ObservationSource* weather = nullptr;  // null: the weather store's
        std::function<bool()> isReachable;     // empty: the system's reachability
        // The position search goes to the main weather service (an empty server: the app
        // state's answer, "/ombrelo"); the location-id tiles to the location service (an empty
        // server: the app state's location service endpoint, "/").
        ServiceEndpoint mainService;
        ServiceEndpoint locationService;
        model::HVLocationManager* locationManager = nullptr;  // null: the shared one
        std::function<bool()> hasPositionSource;         // empty: the location manager's answer
        app::RootLocate::After after;                    // empty: the main queue's timer
        platform::NotificationCenter* center = nullptr;  // null: the default centre
        platform::AlertPresenter* alerts = nullptr;      // null: the installed one
        // Empty: the desktop's handlers (xdg-mime) and opening through the desktop.
        std::function<bool(const QUrl&)> canOpenURL;
        std::function<void(const QUrl&)> openURL;
        HVClock::Environment clock;  // the rows' clocks
    };

    // With the app's services.
    HVFavoritesViewController();
    explicit HVFavoritesViewController(Environment environment, QWidget* parent = nullptr);
    ~HVFavoritesViewController() override;

    void setDelegate(app::HVFavoritesViewControllerDelegate* delegate) override {
        delegate_ = delegate;
    }
    // Its popover's size (popovers size their content by its size hint).
    QSize sizeHint() const override { return kPopoverSize; }

    FavoritesModel& model() { return *model_; }
    TableView* tableView() const { return tableView_; }
    SearchPluginController* searchPlugin() const { return searchPlugin_.get(); }
    SearchDisplay* searchDisplay() const { return searchDisplay_; }
    SearchBar* searchBar() const { return searchDisplay_ ? searchDisplay_->searchBar() : nullptr; }
    QAbstractButton* addButton() const;
    QAbstractButton* editButton() const;
    QAbstractButton* locateButton() const;
    QAbstractButton* bannerButton() const;
    // The line that tells what the search near the position does (hidden when it tells nothing).
    QLabel* locateStatus() const { return locateStatus_; }
    const std::shared_ptr<services::HVLocationIDService>& locationService() const {
        return locationService_;
    }
    const std::shared_ptr<services::HVAlertService>& alertService() const { return alertService_; }
    // Where the alert service reports a place's fresh alerts: the place's row is refreshed.
    std::weak_ptr<services::HVAlertServiceObserver> alertObserver() const { return alertObserver_; }

    // MARK: actions
    void showSearch();
    void toggleEditing();
    void locationSearchBarCancelButtonPressed();
    void locateMe();
    void bannerButtonPressed();

    // MARK: FavoritesView and SearchHost
    void reloadData() override;
    std::vector<IndexPath> indexPathsForVisibleRows() const override;
    ObservationDisplay* cellForRowAtIndexPath(IndexPath indexPath) override;
    void deleteRowAtIndexPath(IndexPath indexPath) override;
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position) override;
    void selectRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position) override;
    void deselectRowAtIndexPath(IndexPath indexPath) override;
    void flashScrollIndicators() override;
    bool isEditing() const override;
    void setEditing(bool editing, bool animated) override;
    void setSearchButtonEnabled(bool enabled) override;
    void setSearchControllerActive(bool active, bool animated) override;
    void setSearchText(const QString& text) override;
    void setLocateStatus(const QString& text, bool looking) override;

    // MARK: the list
    int numberOfSectionsInTableView(TableView& tableView) override;
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& tableView,
                                                  IndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    void tableViewCommitDeleteForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    void tableViewMoveRowAtIndexPath(TableView& tableView, IndexPath from, IndexPath to) override;
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    void scrollViewDidScroll(TableView& tableView) override;
    void scrollViewDidEndDragging(TableView& tableView, bool decelerate) override;
    void scrollViewDidEndDecelerating(TableView& tableView) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad(Environment& environment);
    QToolButton* makeButton(const char* name, const QString& image, const QString& fallbackText);
    void layoutSearch();

    StringLookup strings_;
    ImageLookup images_;
    std::function<bool()> isPhone_;
    HVClock::Environment clockEnvironment_;
    app::HVFavoritesViewControllerDelegate* delegate_ = nullptr;
    std::unique_ptr<FavoritesStore> ownStore_;
    std::unique_ptr<ObservationSource> ownWeather_;
    std::unique_ptr<FavoritesModel> model_;
    std::unique_ptr<SearchPluginController> searchPlugin_;
    std::unique_ptr<GeoPlaceSearch> geoService_;
    std::shared_ptr<ServiceCallbacks> locationCallbacks_;
    std::shared_ptr<services::HVLocationIDService> locationService_;
    std::shared_ptr<services::HVAlertService> alertService_;
    std::shared_ptr<services::HVAlertServiceObserver> alertObserver_;
    QWidget* listArea_ = nullptr;
    TableView* tableView_ = nullptr;
    QPointer<SearchDisplay> searchDisplay_;
    QPointer<QToolButton> addButton_, editButton_, locateButton_, bannerButton_;
    QLabel* locateStatus_ = nullptr;
};

}  // namespace screens
