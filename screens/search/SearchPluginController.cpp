/*
 * Connects the search display, its bar and its results list to a PlaceSearchModel, and fills in
 * the app's own store, client and services where the environment leaves them empty. Edits, picks
 * and button presses go to the model, which acts on the list and the display through the
 * SearchResultsView methods. Answers of the client reach the model through callbacks, and the list
 * then reads its rows back from the model. Without a search display the calls on the list do
 * nothing.
 */
#include "screens/search/SearchPluginController.h"

#include <QGraphicsDropShadowEffect>

#include "app/strings/LocalizedStrings.h"
#include "model/DataStore.h"
#include "model/HVLocationManager.h"
#include "model/LocationStore.h"
#include "screens/search/HVButton.h"
#include "screens/search/SearchResultCell.h"

namespace screens {
namespace {

const QColor kResultNameColor(255, 223, 3);

// Gives the label a sharp half-transparent shadow one pixel below the text: alpha 128 of 255, no
// blur. A graphics effect serves only one widget, so each label gets its own, which the label then
// owns.
void addTextShadow(QWidget* label) {
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(0);
    label->setGraphicsEffect(shadow);
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// "province, country", or the country alone when the province is missing or empty.
QString searchRegionText(const model::LocationResult& place) {
    const QString country = place.countryName().value_or(QString());
    const auto province = place.provinceName();
    // With "Tuscany" and "Italy" this gives "Tuscany, Italy"; without a province, "Italy".
    if (province && !province->isEmpty()) return *province + QStringLiteral(", ") + country;
    return country;
}

}  // namespace

SearchPluginController::SearchPluginController() : SearchPluginController(Environment{}) {}

SearchPluginController::SearchPluginController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      strings_(environment.strings
                   ? std::move(environment.strings)
                   : StringLookup([](const QString& key) {
                         return app::LocalizedStrings::shared().localizedString(key);
                     })),
      images_(environment.images ? std::move(environment.images) : bundleImages()) {
    PlaceSearchModel::Environment rules;
    rules.store = environment.store;
    if (!rules.store) {
        // The model keeps a plain pointer to the store, so a store made here is owned by the
        // controller.
        ownStore_ = std::make_unique<model::LocationStore>();
        rules.store = ownStore_.get();
    }
    rules.client = environment.client;
    if (!rules.client) {
        ServiceEndpoint endpoint = std::move(environment.endpoint);
        // The server decides for the whole endpoint: when it is empty, a path given by the caller
        // is replaced too.
        if (!endpoint.server) {
            endpoint.server = [](model::ServiceClient& service) {
                return model::DataStore::sharedManager()->serverForService(service);
            };
            endpoint.path = model::kMainServicePath;
        }
        ownClient_ = std::make_unique<GeoPlaceSearch>(
            std::move(endpoint),
            [this](const services::GeoSearchResult& result) { model_->searchReceived(result); },
            [this](const platform::Error& error) { model_->searchFailed(error); });
        rules.client = ownClient_.get();
    }
    rules.addFavorite = environment.addFavorite
                            ? std::move(environment.addFavorite)
                            : [](const QVariantMap& favorite) {
                                  model::DataStore::sharedManager()->addFavorite(favorite);
                              };
    rules.isPhone = std::move(environment.isPhone);
    rules.locationManager = environment.locationManager
                                ? environment.locationManager
                                : &model::HVLocationManager::sharedManager();
    rules.center = environment.center;
    rules.alerts = environment.alerts;
    model_ = std::make_unique<PlaceSearchModel>(std::move(rules), *this);
}

SearchPluginController::~SearchPluginController() {
    // Detached first, so that the display makes no more calls here and the model finds no list to
    // act on. Client and model are then reset by hand, since the members' own order of destruction
    // would take the model down before the client whose callbacks use it.
    setSearchDisplay(nullptr);
    // A late answer of the client finds no rules; a pending tablet pick is announced now.
    ownClient_.reset();
    model_.reset();
}

void SearchPluginController::setSearchDisplay(SearchDisplay* display) {
    // The former display is released completely before the new one is wired, so it keeps no
    // pointer to this controller. With null this is all that happens.
    if (searchDisplay_) {
        searchDisplay_->setDelegate(nullptr);
        searchDisplay_->setSearchResultsDataSource(nullptr);
        searchDisplay_->setSearchResultsDelegate(nullptr);
        searchDisplay_->searchBar()->setDelegate(nullptr);
    }
    searchDisplay_ = display;
    if (!display) return;
    display->setDelegate(this);
    display->setSearchResultsDataSource(this);
    display->setSearchResultsDelegate(this);
    display->searchBar()->setDelegate(this);
}

TableView* SearchPluginController::resultsTable() const {
    // Makes the list if the display has none yet, which also runs
    // searchDisplayControllerDidLoadSearchResultsTableView before this returns.
    return searchDisplay_ ? searchDisplay_->searchResultsTableView() : nullptr;
}

void SearchPluginController::hideSearchDisplayController() {
    // The model calls this from willEndSearch, when the display already counts as inactive, so a
    // host that switches it off again changes nothing.
    if (host_) host_->setSearchControllerActive(false, true);
}

void SearchPluginController::searchReceivedForService(const services::GeoSearchResult& result) {
    model_->searchReceived(result);
}

// ---- the results list

int SearchPluginController::numberOfSectionsInTableView(TableView&) {
    return model_->numberOfSections();
}

int SearchPluginController::tableViewNumberOfRowsInSection(TableView&, int section) {
    return model_->numberOfRowsInSection(section);
}

QString SearchPluginController::tableViewTitleForHeaderInSection(TableView&, int section) {
    const QString key = model_->titleKeyForHeaderInSection(section);
    return key.isEmpty() ? QString() : strings_(key);
}

TableViewCell* SearchPluginController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                      IndexPath indexPath) {
    // Null when there is no cell to reuse or it is of another type; both cases build a new cell
    // below.
    auto* cell = qobject_cast<SearchResultCell*>(
        tableView.dequeueReusableCellWithIdentifier(SearchResultCell::kReuseIdentifier));
    if (cell) {
        if (auto* button = qobject_cast<HVButton*>(cell->accessoryView()))
            button->setIndexPath(indexPath);
    } else {
        cell = new SearchResultCell;
        cell->setBackgroundImage(images_(QStringLiteral("cell_background_light")));
        setTextColor(cell->textLabel(), kResultNameColor);
        setTextColor(cell->detailTextLabel(), Qt::white);
        addTextShadow(cell->textLabel());
        addTextShadow(cell->detailTextLabel());
        auto* button = new HVButton;
        button->setObjectName(QStringLiteral("addFavoriteButton"));
        button->setImage(images_(QStringLiteral("add_fav")));
        button->setIndexPath(indexPath);
        connect(button, &HVButton::clicked, this,
                [this, button] { model_->addFavoriteButtonPressed(button->indexPath()); });
        cell->setAccessoryView(button);
    }
    const auto place = model_->placeAt(indexPath);
    // Both texts are set for new and reused cells alike, and emptied when the model has no place
    // for the row, so that no text of a former row remains.
    cell->textLabel()->setText(place ? place->name().value_or(QString()) : QString());
    cell->detailTextLabel()->setText(place ? searchRegionText(*place) : QString());
    return cell;
}

void SearchPluginController::tableViewDidSelectRowAtIndexPath(TableView&, IndexPath indexPath) {
    model_->didSelectRowAtIndexPath(indexPath);
}

// ---- the search display and its bar

bool SearchPluginController::searchDisplayControllerShouldReloadTableForSearchString(
    SearchDisplay&, const QString& text) {
    return model_->shouldReloadTableForSearchString(text);
}

void SearchPluginController::searchDisplayControllerDidLoadSearchResultsTableView(
    SearchDisplay&, TableView& tableView) {
    tableView.setSeparatorColor(QColor(255, 255, 255, 128));
    // Alpha 230 of 255 makes the background about 90 % opaque.
    tableView.setBackgroundColor(QColor(0, 0, 0, 230));
    tableView.setRowHeight(kRowHeight);
    model_->didLoadSearchResultsTableView();
}

void SearchPluginController::searchDisplayControllerWillBeginSearch(SearchDisplay& display) {
    SearchBar* bar = display.searchBar();
    bar->setShowsCancelButton(true);
    bar->show();
    bar->raise();
    // Starting this fade also drops the pending hide of a fade out, so a search begun again within
    // those 200 ms keeps its bar visible.
    bar->animateAlpha(1.0, kBarFadeMs);
}

void SearchPluginController::searchDisplayControllerWillEndSearch(SearchDisplay& display) {
    SearchBar* bar = display.searchBar();
    bar->setShowsCancelButton(true);
    // The bar is hidden only once it has faded out; a fade cut short by a new search never gets
    // there.
    bar->animateAlpha(0.0, kBarFadeMs, [bar] { bar->hide(); });
    model_->willEndSearch();
}

void SearchPluginController::searchBarSearchButtonClicked(SearchBar& searchBar) {
    model_->searchBarSearchButtonClicked(searchBar.text());
}

void SearchPluginController::searchBarCancelButtonClicked(SearchBar&) {
    // Ending the search goes through the display, which calls
    // searchDisplayControllerWillEndSearch, so Cancel fades the bar and informs the model like any
    // other end. On an inactive display it does nothing.
    if (searchDisplay_) searchDisplay_->setActive(false, true);
}

// ---- SearchResultsView

void SearchPluginController::reloadData() {
    // If the list does not exist yet, resultsTable makes it here, and it is loaded once as it is
    // made and again by this call.
    if (TableView* table = resultsTable()) table->reloadData();
}

void SearchPluginController::scrollToTop() {
    if (TableView* table = resultsTable())
        table->scrollToRowAtIndexPath({0, 0}, TableViewScrollPosition::Top);
}

void SearchPluginController::deselectRowAtIndexPath(IndexPath indexPath) {
    if (TableView* table = resultsTable()) table->deselectRowAtIndexPath(indexPath);
}

void SearchPluginController::setSearchDisplayActive(bool active, bool animated) {
    // Switching off from here comes back through searchDisplayControllerWillEndSearch into the
    // model's willEndSearch before this call returns, so the model has to be in its final state
    // when it asks.
    if (searchDisplay_) searchDisplay_->setActive(active, animated);
}

}  // namespace screens
