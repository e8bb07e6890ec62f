#pragma once
// The storm list: a small table in a popover naming each current tropical storm with its
// strength and its wind, gust and motion speed at the globe's date; tapping a storm's row
// turns the globe to it, clear of the list. The root makes it from the storyboard
// ("stormListViewController"), gives it the storm reader and shows it; the globe screens give
// it their date while storms are shown.
//
// The view loads when the list is first shown or sized (or at loadViewIfNeeded()): the rows
// describe that moment until a different date comes.
#include <QListWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/storms/StormListScreen.h"
#include "screens/StringLookup.h"
#include "screens/storms/StormListCell.h"
#include "screens/storms/StormListModel.h"

namespace platform {
class UserDefaults;
}

namespace screens {

class NGStormListViewController : public app::StormListScreen {
    Q_OBJECT
public:
    struct Environment {
        StringLookup strings;
        const platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        // The idiom; none: that of the root screen the list lies in when it loads (a tablet
        // outside one).
        std::optional<bool> isPhone;
    };

    explicit NGStormListViewController(Environment environment, QWidget* parent = nullptr);

    const std::shared_ptr<app::HVStormReader>& stormReader() const override {
        return model_.stormReader();
    }
    void setStormReader(std::shared_ptr<app::HVStormReader> reader) override;
    const QDateTime& dateTime() const override { return model_.dateTime(); }
    // A different date fills the rows again; the same one does nothing.
    void setDateTime(const QDateTime& dateTime) override;

    // The date becomes now, the rows are filled and the popover sized; once.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return loaded_; }
    // The popover's size: its width, and the height of the first rows (see StormListModel).
    QSize preferredContentSize() const override;
    QSize sizeHint() const override { return preferredContentSize(); }

    QListWidget* tableView() const { return tableView_; }
    int numberOfRows() const { return model_.numberOfRows(); }
    // The row's cell once the view is loaded; null otherwise.
    StormListCell* cellForRow(int row) const;
    // How often the rows were filled.
    int reloadCount() const { return reloads_; }
    // A tap on a row.
    void didSelectRow(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadData();
    void updateCellContentView(StormListCell* cell, int row);

    std::optional<bool> isPhone_;
    StormListModel model_;
    QListWidget* tableView_;
    std::vector<StormListCell*> cells_;
    QSize preferredContentSize_;
    bool loaded_ = false;
    int reloads_ = 0;
};

}  // namespace screens
