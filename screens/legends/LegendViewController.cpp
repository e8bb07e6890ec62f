/*
 * Builds the legend table in one pass from data handed over beforehand. spectrumImages() stores
 * the entries, viewDidLoad() turns them into rows and makes a cell for each, and the cells are
 * stacked by the heights their texts need. Cells, heights and rows share one index, and spectrum
 * rows point back into the stored entries. Later changes to entries or units show only after
 * viewDidLoad() runs again.
 */
#include "screens/legends/LegendViewController.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "screens/legends/LegendSpectrumViewController.h"

namespace screens {

// The defaults are kept by reference and must outlive this widget.
LegendViewController::LegendViewController(const platform::UserDefaults& defaults,
                                           StringLookup strings, QWidget* parent)
    : QWidget(parent), defaults_(defaults), strings_(std::move(strings)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    tableView_ = new QScrollArea(this);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The table keeps the size viewDidLoad() gives it; a resizable one would be stretched to the
    // viewport.
    tableView_->setWidgetResizable(false);
    tableView_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
}

void LegendViewController::spectrumImages(std::vector<HVLegendEntry> entries, float heightLevel,
                                          bool showFooter) {
    spectrumImages_ = std::move(entries);
    currentHeightLevel_ = heightLevel;
    showForecastFooter_ = showFooter;
}

void LegendViewController::viewDidLoad() {
    rows_ = legendRows(spectrumImages_, showForecastFooter_);
    // Read once per build, so all rows use the same units.
    const LegendUnits units = LegendUnits::fromDefaults(defaults_);
    auto* table = new QWidget;
    table->setAutoFillBackground(false);
    cells_.clear();
    heights_.clear();
    double y = 0;
    for (const LegendRow& row : rows_) {
        LegendCell* cell = getCellForRow(row, units);
        cell->setParent(table);
        // setParent() puts a widget at (0, 0), so the move has to follow it.
        cell->move(0, int(std::lround(y)));
        cells_.push_back(cell);
        heights_.push_back(cell->height());
        y += cell->height();
    }
    preferredContentSize_ = QSizeF(kLegendWidth, legendContentHeight(heights_));
    // The last row's separator falls outside, as in the popover's content height.
    table->resize(int(kLegendWidth), std::max(0, int(std::lround(y)) - 1));
    // The scroll area takes ownership and deletes the table of an earlier load with its cells,
    // which is why cells_ was refilled and holds plain pointers. Rows of 60 and 81 make the table
    // 140 high; no rows make it 0 rather than -1.
    tableView_->setWidget(table);
}

LegendCell* LegendViewController::cellForRow(int row) const {
    return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)] : nullptr;
}

double LegendViewController::heightForRow(int row) const {
    return row >= 0 && row < int(heights_.size()) ? heights_[size_t(row)] : 0.0;
}

// Without a lookup the key itself is shown; an empty key stays empty and is not looked up.
QString LegendViewController::infoTextForLIT(int lit) const {
    const QString key = infoTextKeyForLIT(lit);
    return key.isEmpty() || !strings_ ? key : strings_(key);
}

QString LegendViewController::infoTitleForLIT(int lit) const {
    const QString key = infoTitleKeyForLIT(lit);
    return key.isEmpty() || !strings_ ? key : strings_(key);
}

// row.entry is used as an index for spectrum rows only, unchecked, so spectrumImages_ must still
// be the list that rows_ was built from.
LegendCell* LegendViewController::getCellForRow(const LegendRow& row, const LegendUnits& units) {
    auto* cell = new LegendCell(row.kind, kLegendWidth);
    if (row.kind == LegendCellKind::Spectrum)
        updateSpectrumCellContentView(cell, spectrumImages_[size_t(row.entry)], row.lit, units);
    else
        updateTextCellContentView(cell, row.lit);
    return cell;
}

void LegendViewController::updateSpectrumCellContentView(LegendCell* cell,
                                                         const HVLegendEntry& entry, int lit,
                                                         const LegendUnits& units) {
    // The controller may go at the end of this block: the strip belongs to the cell and the scale
    // to the strip.
    if (LegendStripView* strip = cell->stripView()) {
        // A layer without a colour table has neither image nor values: its scale reads 0.
        LegendSpectrumViewController spectrum(strip, units, strings_);
        spectrum.setLegendInfoType(
            lit, entry.img ? LegendStripView::imageFromRgba(*entry.img) : QImage(),
            entry.min.value_or(0.0f), entry.max.value_or(0.0f), currentHeightLevel_);
    }
    updateTextCellContentView(cell, lit);
}

// Sets the texts, then sizes the cell from them; viewDidLoad() reads that height to place the next
// row, so this must run before the cell is stacked.
void LegendViewController::updateTextCellContentView(LegendCell* cell, int lit) {
    // A long title wraps and moves the rest down.
    const double titleHeight =
        cell->titleLabel() ? cell->setTitle(infoTitleForLIT(lit)) : kLegendTitleHeight;
    QLabel* text = cell->textLabel();
    text->setText(infoTextForLIT(lit));
    // The label keeps its width and grows as its text needs.
    const auto fit = [text](const QString& content, double width) {
        // Only the emptiness of `content` counts here: the height is that of the text the label
        // already holds, so setText() must come first. Empty text takes no height.
        return content.isEmpty() ? 0.0 : double(text->heightForWidth(int(width)));
    };
    text->resize(text->width(), int(fit(text->text(), text->width())));
    cell->resize(int(kLegendWidth), int(std::lround(legendRowHeight(cell->kind(), text->text(), fit,
                                                                    kLegendWidth, titleHeight))));
}

}  // namespace screens
