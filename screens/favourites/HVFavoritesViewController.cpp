/*
 * Builds the favourites screen and connects its table, buttons, search display and services to a
 * FavoritesModel, which makes the decisions. Events from the table and the buttons are forwarded
 * to the model, and the model answers through the FavoritesView methods, which act on the widgets.
 * The constructor builds everything in one pass, with the model after the widgets it drives.
 * Callbacks of the services and the rules capture this screen, so the destructor cuts them off in
 * a fixed order before the model goes.
 */
#include "screens/favourites/HVFavoritesViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/links/DesktopURLs.h"
#include "app/root/Storyboard.h"
#include "app/strings/LocalizedStrings.h"
#include "model/DataStore.h"
#include "screens/favourites/FavoriteCell.h"
#include "screens/favourites/FavoritesServices.h"
#include "screens/favourites/SiblingApp.h"
#include "screens/search/PlaceSearchClient.h"
#include "services/HVAlertService.h"
#include "services/HVLocationIDService.h"
#include "services/WeatherService.h"

namespace screens {
namespace {

// The busy look equals the pressed look. It depends on a dynamic property that setLocateStatus
// sets on the locate button.
constexpr char kToolbarStyle[] =
    "QToolButton { color: white; background: transparent; border: none; font-size: 22px;"
    " padding: 4px 8px; }"
    "QToolButton:pressed, QToolButton[busy=\"true\"] { background: rgba(255, 255, 255, 60);"
    " border-radius: 4px; }"
    "QToolButton:disabled { color: rgb(150, 150, 150); }";

// The selector matches the object name given to the label in viewDidLoad, so the two must stay the
// same.
constexpr char kLocateStatusStyle[] =
    "#locateStatus { color: rgb(230, 230, 230); background: rgb(40, 40, 40); font-size: 13px;"
    " padding: 6px 8px 2px 8px; }";

// "province, country", or the country alone when the province is missing or empty.
QString regionText(const model::LocationResult& place) {
    const QString country = place.countryName().value_or(QString());
    const auto province = place.provinceName();
    if (province && !province->isEmpty()) return *province + QStringLiteral(", ") + country;
    return country;
}

// Passes the alert service's reports (on the main thread) to the rules while the screen lives;
// the service holds it weakly.
class AlertRows final : public services::HVAlertServiceObserver {
public:
    // Keeps a plain reference, so it has to be let go before the model is destroyed; the screen's
    // destructor drops it first.
    explicit AlertRows(FavoritesModel& rules) : rules_(rules) {}
    void alertsUpdated(const services::HVAlertsUpdate& update) override {
        rules_.alertsUpdated(update);
    }

private:
    FavoritesModel& rules_;
};

}  // namespace

HVFavoritesViewController::HVFavoritesViewController() : HVFavoritesViewController(Environment{}) {}

// Missing parts of the environment get the app's own defaults; without an isPhone the screen is
// laid out for a tablet. The members are set first because viewDidLoad, run from the body, uses
// them to make texts, pictures and cells.
HVFavoritesViewController::HVFavoritesViewController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      strings_(environment.strings ? environment.strings : StringLookup([](const QString& key) {
          return app::LocalizedStrings::shared().localizedString(key);
      })),
      images_(environment.images ? environment.images : bundleImages()),
      isPhone_(environment.isPhone ? environment.isPhone : [] { return false; }),
      clockEnvironment_(environment.clock) {
    viewDidLoad(environment);
}

HVFavoritesViewController::~HVFavoritesViewController() {
    // Late reports of the services find nobody; the rules go before the widgets they drive.
    alertObserver_.reset();
    // The callbacks use model_ without a check, so they are emptied while it still exists.
    if (locationCallbacks_) locationCallbacks_->clear();
    if (locationService_) locationService_->setDelegate({});
    // Its answers go to the search plugin and to the model, so it is ended before both.
    geoService_.reset();
    // The table is a child widget and is deleted only by the base class, after this class's
    // members are gone. Detached here, it can no longer ask for rows that the missing model would
    // have to supply.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    searchPlugin_.reset();
    // Reset by hand, so the model ends before the store and the observation source it uses through
    // plain pointers, whatever the order of the members.
    model_.reset();
}

// Shows the named picture, or the fallback text when no name is given or the picture cannot be
// found. The button is made without a parent; the layout it is added to later gives it one.
QToolButton* HVFavoritesViewController::makeButton(const char* name, const QString& image,
                                                   const QString& fallbackText) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    const QImage picture = image.isEmpty() ? QImage() : images_(image);
    if (picture.isNull()) {
        button->setText(fallbackText);
    } else {
        button->setIcon(QPixmap::fromImage(picture));
        // The icon size is in logical pixels: a picture of 44 by 44 pixels with a ratio of 2 shows
        // at 22 by 22.
        button->setIconSize((QSizeF(picture.size()) / picture.devicePixelRatio()).toSize());
    }
    button->setStyleSheet(QString::fromLatin1(kToolbarStyle));
    // A click on the button leaves the keyboard where it is, for instance in the search bar.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Order matters here: the widgets come first, then the services, then the rules that use both, and
// the table is filled last. Until the model exists, the table is told that it has no sections.
void HVFavoritesViewController::viewDidLoad(Environment& environment) {
    setObjectName(QString::fromLatin1(kIdentifier));
    // A subclass of QWidget paints the background from its style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#favoritesViewController { background: rgb(24, 24, 24); }"));
    app::NavigationItem item;
    item.title = strings_(QStringLiteral("Favorites"));

    // The list, with the search bar and its results lying over it.
    listArea_ = new QWidget(this);
    // The table and the search display overlap and so are in no layout; the filter places them
    // again when the area is resized.
    listArea_->installEventFilter(this);
    tableView_ = new TableView(listArea_);
    tableView_->setObjectName(QStringLiteral("favoritesTableView"));
    tableView_->setRowHeight(kRowHeight);
    tableView_->setSeparatorColor(QColor(255, 255, 255, 60));
    tableView_->setDeleteConfirmationTitle(strings_(QStringLiteral("Delete")));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    // The shared weather store and the shared alert service (made here if nobody has yet).
    FavoritesStore* store = environment.favorites;
    // The model gets a plain pointer either way. An adapter made here is owned by the screen,
    // while one passed in must outlive it.
    if (!store) {
        ownStore_ = std::make_unique<DataStoreFavorites>(model::DataStore::sharedManager());
        store = ownStore_.get();
    }
    ObservationSource* weather = environment.weather;
    if (!weather) {
        ownWeather_ =
            std::make_unique<WeatherServiceObservations>(services::WeatherService::sharedManager());
        weather = ownWeather_.get();
    }
    alertService_ = services::HVAlertService::sharedManager();

    // The place search screen serves the search display.
    if (environment.storyboard) {
        std::unique_ptr<app::ViewController> made =
            environment.storyboard->instantiateViewControllerWithIdentifier(
                QString::fromLatin1(SearchPluginController::kIdentifier));
        // Only a controller of the expected type is taken over. It is released from its first
        // owner before the member takes it, so it has one owner at a time; another type is deleted
        // at the end of the block.
        if (auto* plugin = dynamic_cast<SearchPluginController*>(made.get())) {
            made.release();
            searchPlugin_.reset(plugin);
        }
    }
    // Without the plugin there is no search display, and setSearchControllerActive does nothing.
    if (searchPlugin_) {
        searchDisplay_ = new SearchDisplay(listArea_);
        searchPlugin_->setSearchDisplay(searchDisplay_);
        searchPlugin_->setFavoritesViewController(this);
        SearchBar* bar = searchDisplay_->searchBar();
        bar->setPlaceholder(strings_(QStringLiteral("Search for a City")));
        bar->setCancelButtonTitle(strings_(QStringLiteral("Cancel")));
        // The bar starts hidden and fully transparent until the search is activated, and is raised
        // above the table it shares the area with.
        bar->hide();
        bar->setAlpha(0.0);
        bar->raise();
    }

    // The position search; its answer fills the search results like a name search.
    ServiceEndpoint main = environment.mainService;
    // The server decides: when it is missing, the path is replaced too, even if one was given.
    if (!main.server) {
        main.server = [](model::ServiceClient& service) {
            return model::DataStore::sharedManager()->serverForService(service);
        };
        main.path = model::kMainServicePath;
    }
    // The model does not exist yet at this point. The callbacks may still use it, because a search
    // starts only from the model's own startSearchForPosition.
    geoService_ = std::make_unique<GeoPlaceSearch>(
        std::move(main),
        [this](const services::GeoSearchResult& result) {
            if (searchPlugin_) searchPlugin_->searchReceivedForService(result);
        },
        [this](const platform::Error& error) { model_->downloadFailed(error); });

    // Buttons: the search and edit buttons in the navigation bar on a phone (edit at the right
    // edge), in the tool bar on a tablet.
    addButton_ = makeButton("addButton", QString(), QStringLiteral("+"));
    editButton_ = makeButton("editButton", QStringLiteral("edit"), QStringLiteral("\u270e"));
    locateButton_ = makeButton("locateButton", QStringLiteral("locate"), QStringLiteral("\u2316"));
    bannerButton_ =
        makeButton("bannerButton", QStringLiteral("ombrelo_banner"), QStringLiteral("Ombrelo"));
    connect(addButton_, &QToolButton::clicked, this, [this] { showSearch(); });
    connect(editButton_, &QToolButton::clicked, this, [this] { toggleEditing(); });
    connect(locateButton_, &QToolButton::clicked, this, [this] { locateMe(); });
    connect(bannerButton_, &QToolButton::clicked, this, [this] { bannerButtonPressed(); });
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(QStringLiteral("#toolbar { background: rgb(40, 40, 40); }"));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(6, 2, 6, 2);
    // On a phone the two buttons sit in a widget of their own for the navigation bar; on a tablet
    // they join the tool bar, to the left of the stretch.
    if (isPhone_()) {
        auto* barItems = new QWidget;
        auto* row = new QHBoxLayout(barItems);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(addButton_);
        row->addWidget(editButton_);
        item.rightBarButtonItem = barItems;
        // The screen owns the widget until something else takes it as a child. Hidden, it does not
        // show in the screen's corner meanwhile.
        barItems->setParent(this);
        barItems->hide();
    } else {
        tools->addWidget(addButton_);
        tools->addWidget(editButton_);
    }
    tools->addStretch(1);
    tools->addWidget(locateButton_);
    tools->addWidget(bannerButton_);
    // Called only now because the item is a local value that had to be complete, with its buttons,
    // first.
    setNavigationItem(item);

    // What the search near the position tells, over the tool bar and its locate button.
    locateStatus_ = new QLabel(this);
    locateStatus_->setObjectName(QStringLiteral("locateStatus"));
    locateStatus_->setAttribute(Qt::WA_StyledBackground);
    // The label only informs; clicks on it pass through to the widget below.
    locateStatus_->setAttribute(Qt::WA_TransparentForMouseEvents);
    locateStatus_->setStyleSheet(QString::fromLatin1(kLocateStatusStyle));
    locateStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    locateStatus_->setWordWrap(true);
    locateStatus_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list takes all spare height. The status label uses none while hidden, so the list
    // shrinks and grows as a notice comes and goes.
    layout->addWidget(listArea_, 1);
    layout->addWidget(locateStatus_);
    layout->addWidget(toolbar);

    // The rules, over the favourites as they are now.
    FavoritesModel::Environment rules;
    rules.store = store;
    rules.weather = weather;
    rules.isReachable = environment.isReachable ? environment.isReachable : isNetworkReachable;
    rules.startSearchForPosition = [this](float longitude, float latitude) {
        geoService_->startSearchForLongitude(longitude, latitude);
    };
    rules.locationManager = environment.locationManager;
    rules.hasPositionSource = environment.hasPositionSource;
    rules.after = environment.after;
    rules.center = environment.center;
    rules.alerts = environment.alerts;
    rules.strings = strings_;
    // The delegate is looked up when a favourite is picked, so it can be set or changed after the
    // screen was built.
    rules.didSelectFavorite = [this](const model::LocationResult& favorite) {
        if (delegate_) delegate_->favoritesViewController(*this, favorite);
    };
    rules.isPhone = isPhone_;
    rules.canOpenURL = environment.canOpenURL ? environment.canOpenURL : desktopCanOpenURL;
    rules.openURL = environment.openURL ? environment.openURL
                                        : [](const QUrl& url) { app::openURLInBrowser(url); };
    // From here on notifications can call back into this view, so the widgets those calls use,
    // such as the status label, have been made above.
    model_ = std::make_unique<FavoritesModel>(std::move(rules), *this);
    // Refers to the model and therefore can only be made after it.
    alertObserver_ = std::make_shared<AlertRows>(*model_);

    // The location-id lookup, for positions the screen looks up.
    ServiceEndpoint locations = environment.locationService;
    // As with the position search, a missing server brings its own path along.
    if (!locations.server) {
        locations.server = [](model::ServiceClient&) {
            return model::DataStore::sharedManager()->locationServiceEndpoint();
        };
        locations.path = "/";
    }
    locationCallbacks_ = std::make_shared<ServiceCallbacks>(std::move(locations));
    // A finished download lets a pending locate request try the current position.
    locationCallbacks_->completed = [this] { model_->locationServiceDownloadComplete(); };
    locationCallbacks_->failed = [this](const platform::Error& error) {
        model_->downloadFailed(error);
    };
    locationService_ = services::HVLocationIDService::create();
    locationService_->setDelegate(locationCallbacks_);

    // The first load that finds a model; earlier questions from the table were answered with 0
    // rows.
    tableView_->reloadData();
}

QAbstractButton* HVFavoritesViewController::addButton() const { return addButton_; }
QAbstractButton* HVFavoritesViewController::editButton() const { return editButton_; }
QAbstractButton* HVFavoritesViewController::locateButton() const { return locateButton_; }
QAbstractButton* HVFavoritesViewController::bannerButton() const { return bannerButton_; }

// ---- life cycle and layout

void HVFavoritesViewController::showEvent(QShowEvent* event) {
    app::ViewController::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored. They
    // are left out, so the list does not jump back to the current place and editing does not end
    // on minimising.
    if (!event->spontaneous()) model_->viewWillAppear();
}

void HVFavoritesViewController::hideEvent(QHideEvent* event) {
    app::ViewController::hideEvent(event);
    if (!event->spontaneous()) model_->viewWillDisappear();
}

bool HVFavoritesViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listArea_ && event->type() == QEvent::Resize) layoutSearch();
    // The event is only watched and goes on to the area as usual.
    return app::ViewController::eventFilter(watched, event);
}

// Fills the area with the table and lays the search bar over its top edge, with the results below
// it. An area lower than the bar leaves the results a height of 0, not a negative one.
void HVFavoritesViewController::layoutSearch() {
    const QRect area = listArea_->rect();
    tableView_->setGeometry(area);
    if (!searchDisplay_) return;
    searchDisplay_->searchBar()->setGeometry(0, 0, area.width(), SearchBar::kHeight);
    searchDisplay_->searchResultsTableView()->setGeometry(
        0, SearchBar::kHeight, area.width(), std::max(0, area.height() - SearchBar::kHeight));
}

// ---- actions

void HVFavoritesViewController::showSearch() { model_->showSearch(); }
void HVFavoritesViewController::toggleEditing() { model_->toggleEditing(); }
void HVFavoritesViewController::locationSearchBarCancelButtonPressed() {
    model_->locationSearchBarCancelButtonPressed();
}
void HVFavoritesViewController::locateMe() { model_->locateMe(); }
void HVFavoritesViewController::bannerButtonPressed() { model_->bannerButtonPressed(); }

// ---- FavoritesView and SearchHost

void HVFavoritesViewController::reloadData() { tableView_->reloadData(); }

std::vector<IndexPath> HVFavoritesViewController::indexPathsForVisibleRows() const {
    return tableView_->indexPathsForVisibleRows();
}

ObservationDisplay* HVFavoritesViewController::cellForRowAtIndexPath(IndexPath indexPath) {
    // A row that is off screen or holds another kind of cell gives null, which the model's reloads
    // skip.
    return qobject_cast<FavoriteCell*>(tableView_->cellForRowAtIndexPath(indexPath));
}

void HVFavoritesViewController::deleteRowAtIndexPath(IndexPath indexPath) {
    tableView_->deleteRowsAtIndexPaths({indexPath}, true);
}

void HVFavoritesViewController::scrollToRowAtIndexPath(IndexPath indexPath,
                                                       TableViewScrollPosition position) {
    tableView_->scrollToRowAtIndexPath(indexPath, position);
}

void HVFavoritesViewController::selectRowAtIndexPath(IndexPath indexPath,
                                                     TableViewScrollPosition position) {
    tableView_->selectRowAtIndexPath(indexPath, position);
}

void HVFavoritesViewController::deselectRowAtIndexPath(IndexPath indexPath) {
    tableView_->deselectRowAtIndexPath(indexPath);
}

void HVFavoritesViewController::flashScrollIndicators() { tableView_->flashScrollIndicators(); }

bool HVFavoritesViewController::isEditing() const { return tableView_->isEditing(); }

void HVFavoritesViewController::setEditing(bool editing, bool animated) {
    tableView_->setEditing(editing, animated);
}

void HVFavoritesViewController::setSearchButtonEnabled(bool enabled) {
    if (addButton_) addButton_->setEnabled(enabled);
}

void HVFavoritesViewController::setSearchControllerActive(bool active, bool animated) {
    if (!searchDisplay_) return;
    searchDisplay_->setActive(active, animated);
    if (active) {
        // Places the bar and the results before the bar takes the keyboard.
        layoutSearch();
        searchDisplay_->searchBar()->becomeFirstResponder();
    }
}

void HVFavoritesViewController::setSearchText(const QString& text) {
    if (SearchBar* bar = searchBar()) bar->setText(text);
}

void HVFavoritesViewController::setLocateStatus(const QString& text, bool looking) {
    locateStatus_->setText(text);
    // An empty text removes the label from the layout instead of leaving an empty strip.
    locateStatus_->setVisible(!text.isEmpty());
    // Polishing again is needed only when the state changes. A property that was never set reads
    // as false, so the first call with looking false changes nothing.
    if (locateButton_ && locateButton_->property("busy").toBool() != looking) {
        locateButton_->setProperty("busy", looking);
        // The style sheet reads the property when the button is polished.
        locateButton_->style()->unpolish(locateButton_);
        locateButton_->style()->polish(locateButton_);
    }
}

// ---- the list

int HVFavoritesViewController::numberOfSectionsInTableView(TableView&) {
    // The table can ask before the model is made, as it gets its data source earlier in
    // viewDidLoad.
    return model_ ? model_->numberOfSections() : 0;
}

int HVFavoritesViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
    return model_ ? model_->numberOfRowsInSection(section) : 0;
}

// Takes a cell from the table's reuse queue, or makes one, and fills in each part of the row. A
// place that is missing sets empty texts and an invalid time zone, because a reused cell still
// shows its former row.
TableViewCell* HVFavoritesViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                         IndexPath indexPath) {
    auto* cell = qobject_cast<FavoriteCell*>(
        tableView.dequeueReusableCellWithIdentifier(FavoriteCell::kReuseIdentifier));
    if (!cell) cell = new FavoriteCell(FavoriteCell::Environment{images_, clockEnvironment_});
    const auto place = model_->locationAt(indexPath);
    cell->cityLabel()->setText(place ? place->name().value_or(QString()) : QString());
    cell->regionLabel()->setText(place ? regionText(*place) : QString());
    cell->clock()->setTimeZone(place ? place->objTimeZone() : QTimeZone(), false);
    // The cell is passed directly, since the table does not hold it for this row until it has been
    // returned.
    model_->loadDataForCell(*cell, indexPath);
    return cell;
}

bool HVFavoritesViewController::tableViewCanEditRowAtIndexPath(TableView&, IndexPath indexPath) {
    // The model is used without a check from here on: these calls concern existing rows, and
    // without a model the table has none.
    return model_->canEditRowAtIndexPath(indexPath);
}

bool HVFavoritesViewController::tableViewCanMoveRowAtIndexPath(TableView&, IndexPath indexPath) {
    return model_->canMoveRowAtIndexPath(indexPath);
}

void HVFavoritesViewController::tableViewCommitDeleteForRowAtIndexPath(TableView&,
                                                                       IndexPath indexPath) {
    // The table removes nothing by itself here. The model deletes from the store and then calls
    // deleteRowAtIndexPath or reloadData on this screen.
    model_->commitDeleteForRowAtIndexPath(indexPath);
}

void HVFavoritesViewController::tableViewMoveRowAtIndexPath(TableView&, IndexPath from,
                                                            IndexPath to) {
    model_->moveRowAtIndexPath(from, to);
}

void HVFavoritesViewController::tableViewDidSelectRowAtIndexPath(TableView&, IndexPath indexPath) {
    model_->didSelectRowAtIndexPath(indexPath);
}

// Sets the model's scrolling flag, which holds back downloads and refreshes until one of the two
// calls below reports that the list rests.
void HVFavoritesViewController::scrollViewDidScroll(TableView&) { model_->scrollViewDidScroll(); }

void HVFavoritesViewController::scrollViewDidEndDragging(TableView&, bool decelerate) {
    model_->scrollViewDidEndDragging(decelerate);
}

void HVFavoritesViewController::scrollViewDidEndDecelerating(TableView&) {
    model_->scrollViewDidEndDecelerating();
}

}  // namespace screens
