#pragma once
// The place search screen: it has no view of its own on the display but serves the search
// display of the favourites screen (its search bar over that screen's list): it is the display's
// delegate, the bar's delegate and the data source and delegate of the results list, and runs
// the search rules (PlaceSearchModel) on its own place search client and local store.
//
// The favourites screen makes it from the storyboard ("searchPluginController") and wires it
// with setSearchDisplay and setFavoritesViewController.
#include <QPointer>
#include <memory>

#include "app/presentation/ViewController.h"
#include "screens/BundleImages.h"
#include "screens/StringLookup.h"
#include "screens/search/PlaceSearchModel.h"
#include "screens/search/SearchDisplay.h"

namespace screens {

// The screen whose search bar the search display uses.
class SearchHost {
public:
    virtual ~SearchHost() = default;
    virtual void setSearchControllerActive(bool active, bool animated) = 0;
};

class SearchPluginController : public app::ViewController,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public SearchDisplayDelegate,
                               public SearchBarDelegate,
                               public SearchResultsView {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "searchPluginController";
    static constexpr int kRowHeight = 50;
    // The bar fades in and out in this time.
    static constexpr int kBarFadeMs = 200;

    struct Environment {
        StringLookup strings;  // empty: the app's
        ImageLookup images;    // empty: the app bundle's
        // The device idiom, asked at each pick (empty: a tablet).
        std::function<bool()> isPhone;
        // The local store of places (null: one of its own over Documents/"CDLocation.sqlite").
        model::LocationStore* store = nullptr;
        // The place search (null: its own client to `endpoint`).
        PlaceSearchClient* client = nullptr;
        // The main weather service (an empty server: the app state's answer, "/ombrelo").
        ServiceEndpoint endpoint;
        // Adds a favourite (empty: the app state's addFavorite).
        std::function<void(const QVariantMap& favorite)> addFavorite;
        model::HVLocationManager* locationManager = nullptr;  // null: the shared one
        platform::NotificationCenter* center = nullptr;       // null: the default centre
        platform::AlertPresenter* alerts = nullptr;           // null: the installed one
    };

    // With the app's services.
    SearchPluginController();
    explicit SearchPluginController(Environment environment, QWidget* parent = nullptr);
    ~SearchPluginController() override;

    void setSearchDisplay(SearchDisplay* display);
    SearchDisplay* searchDisplay() const { return searchDisplay_; }
    void setFavoritesViewController(SearchHost* host) { host_ = host; }
    PlaceSearchModel& model() { return *model_; }

    // Sends setSearchControllerActive(NO, YES) to the favourites screen.
    void hideSearchDisplayController() override;
    // An answer of another client of the place search (the favourites screen's position
    // search) fills the results as a name search does.
    void searchReceivedForService(const services::GeoSearchResult& result);

    // MARK: the results list
    int numberOfSectionsInTableView(TableView& tableView) override;
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& tableView,
                                                  IndexPath indexPath) override;
    QString tableViewTitleForHeaderInSection(TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;

    // MARK: the search display and its bar
    bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplay& display,
                                                                 const QString& text) override;
    void searchDisplayControllerDidLoadSearchResultsTableView(SearchDisplay& display,
                                                              TableView& tableView) override;
    void searchDisplayControllerWillBeginSearch(SearchDisplay& display) override;
    void searchDisplayControllerWillEndSearch(SearchDisplay& display) override;
    void searchBarSearchButtonClicked(SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(SearchBar& searchBar) override;

    // MARK: SearchResultsView
    void reloadData() override;
    void scrollToTop() override;
    void deselectRowAtIndexPath(IndexPath indexPath) override;
    void setSearchDisplayActive(bool active, bool animated) override;

private:
    TableView* resultsTable() const;

    StringLookup strings_;
    ImageLookup images_;
    std::unique_ptr<model::LocationStore> ownStore_;
    std::unique_ptr<PlaceSearchClient> ownClient_;
    std::unique_ptr<PlaceSearchModel> model_;
    QPointer<SearchDisplay> searchDisplay_;
    SearchHost* host_ = nullptr;
};

}  // namespace screens
