/*
 * Switches a search on and off over a screen and routes the bar's edits to the delegate and the
 * results list. The list is made when first needed, with the data source and delegate remembered
 * until then. Bar, list and screen are held by guarded pointers, which turn null if the widget
 * tree deletes them first.
 */
#include "screens/search/SearchDisplay.h"

namespace screens {

SearchDisplay::SearchDisplay(QWidget* screen)
    : QObject(screen), screen_(screen), bar_(new SearchBar(screen)) {
    connect(bar_, &SearchBar::textEdited, this, [this](const QString& text) {
        if (!active_) return;
        const bool reload =
            !delegate_ ||
            delegate_->searchDisplayControllerShouldReloadTableForSearchString(*this, text);
        if (reload) searchResultsTableView()->reloadData();
    });
}

SearchDisplay::~SearchDisplay() {
    delegate_ = nullptr;
    // The list belongs to the screen and can outlive the display, so it must not keep pointers set
    // through it.
    if (results_) {
        results_->setDataSource(nullptr);
        results_->setDelegate(nullptr);
    }
}

TableView* SearchDisplay::searchResultsTableView() {
    if (!results_) {
        results_ = new TableView(screen_);
        results_->setObjectName(QStringLiteral("searchResultsTableView"));
        results_->hide();
        results_->setDataSource(resultsDataSource_);
        results_->setDelegate(resultsDelegate_);
        // `results_` is already assigned here, so a delegate that asks for the list during this
        // call gets this one and not a second.
        if (delegate_)
            delegate_->searchDisplayControllerDidLoadSearchResultsTableView(*this, *results_);
        results_->reloadData();
    }
    return results_;
}

void SearchDisplay::setSearchResultsDataSource(TableViewDataSource* dataSource) {
    resultsDataSource_ = dataSource;
    if (results_) results_->setDataSource(dataSource);
}

void SearchDisplay::setSearchResultsDelegate(TableViewDelegate* delegate) {
    resultsDelegate_ = delegate;
    if (results_) results_->setDelegate(delegate);
}

void SearchDisplay::setActive(bool active, bool /*animated*/) {
    if (active == active_) return;
    active_ = active;
    if (active) {
        if (delegate_) delegate_->searchDisplayControllerWillBeginSearch(*this);
        TableView* results = searchResultsTableView();
        results->show();
        results->raise();
        // Raised after the list, so that the bar stays on top where they overlap.
        bar_->raise();
        return;
    }
    // Inactive first: a delegate that asks to end the search again is already served.
    if (delegate_) delegate_->searchDisplayControllerWillEndSearch(*this);
    if (results_) results_->hide();
    // setText reports no edit, so emptying the bar starts no new search.
    bar_->setText(QString());
}

}  // namespace screens
