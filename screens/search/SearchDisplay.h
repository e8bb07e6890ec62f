#pragma once
// The search display of a screen with a search bar: while it is active, a results list lies
// over the screen's content below the bar, and every edit of the bar's text asks the delegate
// whether to reload the list. It tells its delegate when a search begins and ends, and when it
// made its results list (once, on first use).
//
// The bar and the results list are widgets of the screen that owns the display; the screen
// lays them out. Becoming inactive hides the list and empties the bar; the bar itself stays as
// the delegate leaves it.
#include <QObject>
#include <QPointer>

#include "screens/search/SearchBar.h"
#include "screens/table/TableView.h"

namespace screens {

class SearchDisplay;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    // Whether the results list reloads for the new text.
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplay& display,
                                                                         const QString& text) {
        return true;
    }
    virtual void searchDisplayControllerDidLoadSearchResultsTableView(SearchDisplay& display,
                                                                      TableView& tableView) {}
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplay& display) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplay& display) {}
};

class SearchDisplay : public QObject {
    Q_OBJECT
public:
    // The bar and the list become children of `screen`.
    explicit SearchDisplay(QWidget* screen);
    ~SearchDisplay() override;

    SearchBar* searchBar() const { return bar_; }
    // Made on first use.
    TableView* searchResultsTableView();

    void setDelegate(SearchDisplayDelegate* delegate) { delegate_ = delegate; }
    void setSearchResultsDataSource(TableViewDataSource* dataSource);
    void setSearchResultsDelegate(TableViewDelegate* delegate);

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated);

private:
    QPointer<QWidget> screen_;
    QPointer<SearchBar> bar_;
    QPointer<TableView> results_;
    SearchDisplayDelegate* delegate_ = nullptr;
    TableViewDataSource* resultsDataSource_ = nullptr;
    TableViewDelegate* resultsDelegate_ = nullptr;
    bool active_ = false;
};

}  // namespace screens
