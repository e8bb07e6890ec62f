/*
 * Builds a page of headers and row buttons from a data source's answers and shows it in a scroll
 * area. reloadData replaces the whole page, so cell pointers, rectangles and the selection hold
 * only until the next reload. A click marks the row, then reports it to the data source, which
 * decides when the mark goes. Rows are addressed by section and row, and a position outside the
 * page gives null, zero or an empty rectangle. Each row paints itself from its two texts and its
 * selected and pressed states.
 */
#include "screens/settings/SettingsTableView.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace screens {

namespace {

constexpr int kSideMargin = 10;    // the group's inset from the table's sides
constexpr int kTextInset = 10;     // the texts' inset inside a row
constexpr int kChevronWidth = 20;  // the disclosure indicator's room
constexpr int kSectionGap = 10;    // room below a section's last row
// Dark enough for the white text of a selected row to read (5:1).
const QColor kSelectionBlue(0, 105, 210);
const QColor kDetailGray(56, 84, 135);  // value-1 detail text
const QColor kSeparator(200, 199, 204);
const QColor kHeaderText(77, 87, 107);

}  // namespace

// MARK: rows

TableRowCell::TableRowCell(QWidget* parent) : QAbstractButton(parent) {
    // Lets a row be reached with Tab as well as by a click, and pressed from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

void TableRowCell::setDetailText(const QString& text) {
    detailText_ = text;
    // The base button knows nothing of this text, so the repaint has to be asked for here.
    update();
}

void TableRowCell::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize TableRowCell::sizeHint() const {
    const QFontMetrics metrics(font());
    // Texts 100 and 60 wide give 100 + 60 + 2 * 10 + 20 + 20 = 220; the last 20 keeps the two
    // apart.
    return {metrics.horizontalAdvance(text()) + metrics.horizontalAdvance(detailText_) +
                2 * kTextInset + kChevronWidth + 20,
            kHeight};
}

void TableRowCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A row turns blue as soon as it is pressed, before the click selects it on release.
    const bool highlighted = selected_ || isDown();
    painter.fillRect(rect(), highlighted ? kSelectionBlue : QColor(Qt::white));
    painter.setPen(kSeparator);
    painter.drawLine(kTextInset, height() - 1, width(), height() - 1);

    // In a row 300 wide the chevron takes 275 to 295 and the texts 10 to 270, so they never run
    // under it.
    const QRect chevron(width() - kChevronWidth - kTextInset / 2, 0, kChevronWidth, height());
    const QRect texts = rect().adjusted(kTextInset, 0, -(kChevronWidth + kTextInset), 0);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(highlighted ? QColor(Qt::white) : QColor(Qt::black));
    const QFontMetrics boldMetrics(bold);
    // The caption is cut to two thirds of the text width, 173 of 260, so that a long one leaves
    // room for the detail. It is measured in bold because it is drawn in bold.
    const QString shownText = boldMetrics.elidedText(text(), Qt::ElideRight, texts.width() * 2 / 3);
    painter.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, shownText);
    painter.setFont(font());
    painter.setPen(highlighted ? QColor(Qt::white) : kDetailGray);
    // The detail gets what the caption as shown leaves, less a gap: with a caption of 173 that is
    // 260 - 173 - 10 = 77. Short captions thus give long details more room.
    const int detailWidth = texts.width() - boldMetrics.horizontalAdvance(shownText) - kTextInset;
    painter.drawText(texts, Qt::AlignRight | Qt::AlignVCenter,
                     fontMetrics().elidedText(detailText_, Qt::ElideRight, detailWidth));

    // The disclosure indicator: a thin chevron.
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(highlighted ? QColor(Qt::white) : QColor(0xc7, 0xc7, 0xcc), 2.0);
    painter.setPen(pen);
    // Taken as a QRectF because the centre of a QRect is rounded to whole pixels.
    const QPointF centre = QRectF(chevron).center();
    painter.drawPolyline(
        QPolygonF({centre + QPointF(-3, -6), centre + QPointF(3, 0), centre + QPointF(-3, 6)}));
}

// MARK: table

QColor SettingsTableView::backgroundColor() { return QColor(216, 218, 224); }

SettingsTableView::SettingsTableView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The page follows the width of the view, so rows stretch to fit and no sideways scrolling is
    // needed.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, backgroundColor());
    setPalette(palette);
    setAutoFillBackground(true);
    // With no data source yet this sets up an empty page in the background colour.
    reloadData();
}

void SettingsTableView::setDataSource(SettingsTableDataSource* dataSource) {
    // The source is not owned and must live as long as the table uses it; null empties the table.
    dataSource_ = dataSource;
    reloadData();
}

void SettingsTableView::reloadData() {
    // A new page of rows: the old one goes later, since a reload may come from the press of
    // one of its rows.
    if (QWidget* old = takeWidget()) {
        // Deletion waits for the event loop, so the old page is hidden at once.
        old->hide();
        old->deleteLater();
    }
    // The cells listed here belong to the old page and must not be reached any more. The selection
    // goes with them; a reload does not restore it.
    sections_.clear();
    selected_.reset();
    content_ = new QWidget;
    content_->setPalette(palette());
    content_->setAutoFillBackground(true);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    column_->setSpacing(0);
    // The stretch stays last and takes up the spare height, which keeps a short list at the top.
    column_->addStretch(1);
    // The scroll area takes ownership of the page, which must already have its layout at this
    // point.
    setWidget(content_);
    if (!dataSource_) return;
    // Counts layout items, spacings included. A section with two rows puts its header at 0, rows
    // at 1 and 2 and its gap at 3, so the next header goes in at 4, pushing the stretch down.
    int at = 0;  // before the closing stretch
    const int count = dataSource_->numberOfSections();
    for (int s = 0; s < count; ++s) {
        Section section;
        section.header = new QLabel(dataSource_->titleForHeaderInSection(s), content_);
        section.header->setFixedHeight(dataSource_->heightForHeaderInSection(s));
        section.header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        section.header->setContentsMargins(kTextInset, 0, kTextInset, 6);
        QFont bold = section.header->font();
        bold.setBold(true);
        section.header->setFont(bold);
        QPalette palette = section.header->palette();
        palette.setColor(QPalette::WindowText, kHeaderText);
        section.header->setPalette(palette);
        column_->insertWidget(at++, section.header);
        const int rows = dataSource_->numberOfRowsInSection(s);
        for (int r = 0; r < rows; ++r) {
            auto* cell = new TableRowCell(content_);
            const TableCellContent shown = dataSource_->cellForRowAtIndexPath({s, r});
            cell->setText(shown.text);
            cell->setDetailText(shown.detailText);
            // The position is captured by value; it can't go stale, as each reload makes new cells
            // with new connections.
            connect(cell, &QAbstractButton::clicked, this, [this, s, r] { rowPressed({s, r}); });
            column_->insertWidget(at++, cell);
            section.rows.append(cell);
        }
        column_->insertSpacing(at++, kSectionGap);
        sections_.append(section);
    }
}

int SettingsTableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < sections_.size() ? int(sections_[section].rows.size()) : 0;
}

TableRowCell* SettingsTableView::cellForRowAtIndexPath(IndexPath indexPath) const {
    // An unknown section has zero rows, so this one test covers a bad section as well as a bad
    // row.
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return nullptr;
    return sections_[indexPath.section].rows[indexPath.row];
}

QLabel* SettingsTableView::headerForSection(int section) const {
    return section >= 0 && section < sections_.size() ? sections_[section].header : nullptr;
}

QRect SettingsTableView::rectForRowAtIndexPath(IndexPath indexPath) const {
    TableRowCell* cell = cellForRowAtIndexPath(indexPath);
    if (!cell) return {};
    // Relative to the table itself, not to the page, so the result takes scrolling into account
    // and changes with it.
    return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size());
}

void SettingsTableView::selectRowAtIndexPath(IndexPath indexPath) {
    TableRowCell* cell = cellForRowAtIndexPath(indexPath);
    if (!cell) return;
    // At most one row is marked. The old mark is removed before the new one is set, so pressing
    // the marked row again leaves it marked.
    if (selected_)
        if (TableRowCell* old = cellForRowAtIndexPath(*selected_)) old->setSelected(false);
    selected_ = indexPath;
    cell->setSelected(true);
}

void SettingsTableView::deselectRowAtIndexPath(IndexPath indexPath) {
    if (TableRowCell* cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false);
    // Taking the mark off another row leaves the recorded selection alone: with row 2 selected,
    // deselecting row 1 changes nothing.
    if (selected_ == indexPath) selected_.reset();
}

void SettingsTableView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    // Stops dragging the bar; the wheel reaches the view by another way and is stopped in
    // viewportEvent.
    verticalScrollBar()->setEnabled(enabled);
}

bool SettingsTableView::viewportEvent(QEvent* event) {
    // Returning true marks the wheel event as handled, so the scroll area never sees it.
    if (!scrollEnabled_ && event->type() == QEvent::Wheel) return true;
    return QScrollArea::viewportEvent(event);
}

void SettingsTableView::rowPressed(IndexPath indexPath) {
    // Marked before the source is told, so that the source can deselect the row or reload the
    // table in its handler and have the last word.
    selectRowAtIndexPath(indexPath);
    if (dataSource_) dataSource_->didSelectRowAtIndexPath(indexPath);
}

}  // namespace screens
