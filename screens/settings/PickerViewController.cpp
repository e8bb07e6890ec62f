/*
 * Shows a title over a list whose entries come from a delegate, with a tool bar that stays hidden
 * until it gets a Done item. Moves by the user go from the list's row signal to the delegate.
 * Reloading and selecting from code raise the same signal, so both set settingSelection_ while
 * they work to keep those changes from being reported. After a reload nothing is selected, so a
 * selection has to be set afterwards.
 */
#include "screens/settings/PickerViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/presentation/LightOnDark.h"

namespace screens {

namespace {

constexpr int kToolbarHeight = 44;
constexpr int kEntryHeight = 36;

}  // namespace

PickerViewController::PickerViewController(QWidget* parent)
    : app::ViewController(parent),
      pickerTitle_(new QLabel(this)),
      pickerView_(new QListWidget(this)),
      toolbarView_(new QWidget(this)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    toolbarView_->setFixedHeight(kToolbarHeight);
    toolbarView_->setAutoFillBackground(true);
    QPalette barPalette = app::lightOnDarkPalette(toolbarView_->palette());
    barPalette.setColor(QPalette::Window, Qt::black);
    toolbarView_->setPalette(barPalette);
    auto* bar = new QHBoxLayout(toolbarView_);
    bar->setContentsMargins(8, 0, 8, 0);
    // The stretch comes first, so an item added later sits at the far end of the bar.
    bar->addStretch(1);
    toolbarView_->hide();  // a tool bar without items takes no room

    pickerTitle_->setAlignment(Qt::AlignCenter);
    QFont bold = pickerTitle_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    pickerTitle_->setFont(bold);
    pickerTitle_->setContentsMargins(0, 8, 0, 8);

    pickerView_->setSelectionMode(QAbstractItemView::SingleSelection);
    pickerView_->setUniformItemSizes(true);
    QFont entries = pickerView_->font();
    entries.setPointSizeF(entries.pointSizeF() * 1.3);
    pickerView_->setFont(entries);
    // Row -1 means that no entry is current and is not reported. Choosing the current row again
    // raises no signal, so it is not reported either.
    connect(pickerView_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!settingSelection_ && row >= 0 && delegate_) delegate_->pickerViewDidSelectRow(row);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbarView_);
    column->addWidget(pickerTitle_);
    column->addWidget(pickerView_, 1);
}

void PickerViewController::setDoneItem(const QString& title, std::function<void()> action) {
    // The button is made once; later calls only change its title and action.
    if (!doneItem_) {
        doneItem_ = new QToolButton(toolbarView_);
        doneItem_->setAutoRaise(true);
        QFont bold = doneItem_->font();
        bold.setBold(true);
        doneItem_->setFont(bold);
        toolbarView_->layout()->addWidget(doneItem_);
    }
    doneItem_->setText(title);
    // Drops the previous action; otherwise one click would run the old and the new one.
    doneItem_->disconnect(this);
    connect(doneItem_, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    toolbarView_->show();
}

void PickerViewController::reloadAllComponents() {
    // Set before clear(), which can itself change the current row. The delegate must not call
    // selectRow while its entries are read, as that would reset the flag early.
    settingSelection_ = true;
    pickerView_->clear();
    // Without a delegate the list is simply left empty.
    const int rows = delegate_ ? delegate_->pickerViewNumberOfRows() : 0;
    for (int row = 0; row < rows; ++row) {
        // Passing the list as parent appends the item and gives the list ownership.
        auto* item = new QListWidgetItem(delegate_->pickerViewTitleForRow(row), pickerView_);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(0, kEntryHeight));
    }
    pickerView_->setCurrentRow(-1);
    settingSelection_ = false;
}

void PickerViewController::selectRow(std::optional<int> row) {
    settingSelection_ = true;
    // With five entries, rows 0 to 4 are accepted; 5, -1 and no value all clear the selection.
    if (row && *row >= 0 && *row < pickerView_->count()) {
        pickerView_->setCurrentRow(*row);
        pickerView_->scrollToItem(pickerView_->item(*row), QAbstractItemView::PositionAtCenter);
    } else {
        pickerView_->setCurrentRow(-1);
        // Qt tracks the current row and the selection separately, so both are cleared.
        pickerView_->clearSelection();
    }
    settingSelection_ = false;
}

std::optional<int> PickerViewController::selectedRow() const {
    const int row = pickerView_->currentRow();
    // An entry can be current without being selected, and that counts as no selection. The row
    // check comes first because item(-1) is null.
    if (row < 0 || !pickerView_->item(row)->isSelected()) return std::nullopt;
    return row;
}

}  // namespace screens
