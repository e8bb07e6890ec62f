/*
 * Shows the storm rows in a table and fills their labels with texts from the model. No row exists
 * until loadViewIfNeeded() has run, on the first show or the first request for a size; until then
 * a new reader or date is only stored. Afterwards a new reader or a differing date refills the
 * rows, and the cells are kept unless their number changed. The popover's size is worked out once,
 * at loading, and does not follow later changes.
 */
#include "screens/storms/NGStormListViewController.h"

#include <QVBoxLayout>
#include <cmath>

#include "app/root/NubiglobeViewController.h"
#include "app/traits/DeviceTraits.h"
#include "platform/UserDefaults.h"

namespace screens {

// The model keeps the defaults by reference, so an object passed in the environment must outlive
// this screen.
NGStormListViewController::NGStormListViewController(Environment environment, QWidget* parent)
    : app::StormListScreen(parent),
      isPhone_(environment.isPhone),
      model_(std::move(environment.strings), environment.defaults
                                                 ? *environment.defaults
                                                 : platform::UserDefaults::standardUserDefaults()),
      tableView_(new QListWidget(this)) {
    setIdentifier(QString::fromLatin1(app::kStormListViewController));
    tableView_->setFrameShape(QFrame::NoFrame);
    // Scrolled by wheel and drag without bars, as a popover's table is; the rows lie on the
    // popover's dark chrome.
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = tableView_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, QColor(255, 255, 255, 50));
    tableView_->setPalette(palette);
    tableView_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
    connect(tableView_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { didSelectRow(tableView_->row(item)); });
}

void NGStormListViewController::setStormReader(std::shared_ptr<app::HVStormReader> reader) {
    model_.setStormReader(std::move(reader));
    if (loaded_) reloadData();
}

void NGStormListViewController::setDateTime(const QDateTime& dateTime) {
    // The model is asked first, so the date is stored even while no view is loaded.
    if (model_.setDateTime(dateTime) && loaded_) reloadData();
}

void NGStormListViewController::loadViewIfNeeded() {
    if (loaded_) return;
    // Set before the work, so that a request for the size arriving meanwhile returns at once
    // instead of loading again.
    loaded_ = true;
    model_.setDateTime(QDateTime::currentDateTimeUtc());
    reloadData();
    // Tests whether the idiom is known, not whether it is a tablet. It is looked up this late
    // because the list must already lie in a root; without one it becomes false, so *isPhone_
    // below has a value.
    if (!isPhone_) {
        const app::NubiglobeViewController* root = app::NubiglobeViewController::of(this);
        isPhone_ = root && root->traits().isPhone();
    }

    std::vector<double> heights;
    for (const StormListCell* cell : cells_) heights.push_back(cell->height());
    preferredContentSize_ = QSize(
        StormListCell::kWidth, int(std::lround(StormListModel::popoverHeight(heights, *isPhone_))));
}

QSize NGStormListViewController::preferredContentSize() const {
    // Asking for the size loads the view, as the platform's views load when first needed.
    const_cast<NGStormListViewController*>(this)->loadViewIfNeeded();
    return preferredContentSize_;
}

void NGStormListViewController::showEvent(QShowEvent* event) {
    loadViewIfNeeded();
    app::StormListScreen::showEvent(event);
}

StormListCell* NGStormListViewController::cellForRow(int row) const {
    return row >= 0 && size_t(row) < cells_.size() ? cells_[size_t(row)] : nullptr;
}

void NGStormListViewController::didSelectRow(int row) { model_.didSelectRow(row, this); }

void NGStormListViewController::reloadData() {
    ++reloads_;
    const int rows = model_.numberOfRows();
    // With an unchanged number the cells stay and only their texts change. Otherwise clear()
    // disposes of the cell widgets too, so the pointers in cells_ must go with it.
    if (int(cells_.size()) != rows) {
        tableView_->clear();
        cells_.clear();
        for (int row = 0; row < rows; ++row) {
            auto* item = new QListWidgetItem(tableView_);
            auto* cell = new StormListCell;
            // The cell fixed its height in its constructor, so the hint is right before any text
            // is set.
            item->setSizeHint(QSize(StormListCell::kWidth, cell->height()));
            tableView_->setItemWidget(item, cell);
            cells_.push_back(cell);
        }
    }
    for (int row = 0; row < rows; ++row) updateCellContentView(cells_[size_t(row)], row);
}

void NGStormListViewController::updateCellContentView(StormListCell* cell, int row) {
    const StormListModel::RowTexts texts = model_.textsForRow(row);
    cell->nameLabel()->setText(texts.name);
    cell->descriptionLabel()->setText(texts.description);
    cell->metricsLabel()->setText(texts.metrics);
}

}  // namespace screens
