/*
 * Lays out a sectioned list of equally high rows in a scroll area, fed by a data source and
 * reporting picks and scrolling to a delegate. reloadData() builds the rows of all sections at
 * once, not just the visible ones, and layoutRows() places them after each change. A deletion runs
 * from the row's round control through showDeleteConfirmation() to the data source; a reorder runs
 * through gripEvent(), which moves the row here before the data source hears of it. While "Delete"
 * is offered, a filter on the application sees presses and keys first.
 */
#include "screens/table/TableView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>

namespace screens {
namespace {

constexpr int kDeleteControlWidth = 38;
constexpr int kGripWidth = 40;
// The least room the offered "Delete" takes, and the room beside its text.
constexpr int kConfirmWidth = 76;
constexpr int kConfirmMargin = 10;
constexpr int kConfirmPadding = 16;
// A press that moves further than this is a scroll or a slip, not a pick.
constexpr int kTapSlop = 8;

// The list's content: its background and the separator under every row.
class TableContent : public QWidget {
public:
    explicit TableContent(QWidget* parent) : QWidget(parent) {}
    // In the content's own coordinates; layoutRows() replaces the whole list each time it runs.
    std::vector<int> separators;  // y of each line
    QColor separatorColor;
    QColor background = Qt::transparent;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (background.alpha() > 0) painter.fillRect(rect(), background);
        painter.setPen(separatorColor);
        for (int y : separators) painter.drawLine(0, y, width(), y);
    }
};

// The cast is unchecked: pass only content_, which the constructor makes as a TableContent.
TableContent& contentOf(QWidget* widget) { return *static_cast<TableContent*>(widget); }

// An event filter that hands the events to a function.
class FilterFunction : public QObject {
public:
    // The parent owns the filter. It sees no events until it is installed on some object.
    FilterFunction(QObject* parent, std::function<bool(QObject*, QEvent*)> filter)
        : QObject(parent), filter_(std::move(filter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> filter_;
};

// Controls may be the sender of the signal that has them go: they leave later.
template <class Widget>
void discard(QPointer<Widget>& widget) {
    // The pointer is null if the widget is already gone. Hiding makes it vanish at once, since
    // deleteLater() waits for the event loop, and clearing the pointer keeps indexPathOfWidget()
    // from finding it again.
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
    widget = nullptr;
}

// Keys that only change what the next key means.
bool isModifierKey(int key) {
    // Pressing one of these leaves the offered "Delete" standing; the key that follows decides.
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

// The widget of a top-level window.
QWidget* topLevelOf(const QObject* window) {
    // A QWindow has no public way back to its widget, so the top-level widgets are searched for
    // the one with this handle. A window that belongs to none of them gives null.
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        if (topLevel->windowHandle() == window) return topLevel;
    return nullptr;
}

// The widget a key or typed text is for: the one with the keyboard, when the watched one is on
// its way (the window's own event comes first, before any widget has it, and a key no widget
// takes passes up the parents); else the watched one, which was given it.
QWidget* keyboardTarget(QObject* watched) {
    QWidget* topLevel =
        watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() : topLevelOf(watched);
    if (!topLevel) return nullptr;
    QWidget* focus = topLevel->focusWidget();
    if (!watched->isWidgetType()) return focus ? focus : topLevel;
    auto* widget = static_cast<QWidget*>(watched);
    // When a field has the keyboard and its key passes up to a parent, the parent is an ancestor
    // of the focus, so the answer is still the field.
    return focus && (focus == widget || widget->isAncestorOf(focus)) ? focus : widget;
}

}  // namespace

TableView::TableView(QWidget* parent)
    : QScrollArea(parent),
      content_(new TableContent(this)),
      pressGuard_(new FilterFunction(this, [this](QObject* watched, QEvent* event) {
          return inputWhileConfirming(watched, event);
      })) {
    setFrameShape(QFrame::NoFrame);
    // layoutRows() sizes the content to the sum of its rows; a resizable widget would be stretched
    // by the scroll area instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin light indicator, as lists over dark backgrounds have.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 140); border-radius: 2px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    // setWidget() switches the content's background fill on, so it can be switched off only after
    // this call.
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    contentOf(content_).separatorColor = separatorColor_;

    // Each scroll step restarts this timer, so the end of scrolling is reported once the list has
    // stood still for kScrollRestMs.
    scrollRest_.setSingleShot(true);
    scrollRest_.setInterval(kScrollRestMs);
    connect(&scrollRest_, &QTimer::timeout, this, [this] {
        if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
    });
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // Scrolls made through setScrollValue() are not reported to the delegate.
        if (scrollingByCode_) return;
        if (delegate_) delegate_->scrollViewDidScroll(*this);
        // While the bar is held, a pause is not the end of the scroll; its release reports that.
        if (!draggingScrollBar_) scrollRest_.start();
    });
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        draggingScrollBar_ = true;
        // An end still pending from an earlier scroll must not be reported in the middle of the
        // drag.
        scrollRest_.stop();
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        draggingScrollBar_ = false;
        if (delegate_) delegate_->scrollViewDidEndDragging(*this, false);
    });
}

TableView::~TableView() {
    // The rows' widgets go with the content; nothing may call the owners back meanwhile, nor
    // the application's filter (a list that goes while it offers "Delete") the list.
    qApp->removeEventFilter(pressGuard_);
    dataSource_ = nullptr;
    delegate_ = nullptr;
}

void TableView::setRowHeight(int height) {
    // At least 1, because dragRowTo() divides by the height.
    rowHeight_ = std::max(1, height);
    layoutRows();
}

void TableView::setSeparatorColor(const QColor& color) {
    separatorColor_ = color;
    contentOf(content_).separatorColor = color;
    content_->update();
}

void TableView::setBackgroundColor(const QColor& color) {
    // Both are repainted: the content paints behind the rows, and the viewport covers what is left
    // when the rows end above its bottom.
    contentOf(content_).background = color;
    viewport()->update();
    content_->update();
}

void TableView::paintEvent(QPaintEvent* event) {
    // Painted, not a palette's fill: a style sheet on a screen above the list takes the fill
    // over and paints the platform's light grey instead.
    const QColor background = contentOf(content_).background;
    if (background.alpha() == 0) return;
    QPainter painter(viewport());
    painter.fillRect(event->rect(), background);
}

// ---- data

void TableView::recycle(Row& row) {
    // Done before the check for a cell, since a row without one may have controls too.
    dropEditingControls(row);
    TableViewCell* cell = row.cell;
    if (!cell) return;
    cell->hide();
    cell->setHighlighted(false);
    cell->prepareForReuse();
    // The cell stays a hidden child of content_ until it is dequeued, under the identifier it
    // reports itself.
    reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::reloadData() {
    // The old cells go into the pool before the data source is asked for new ones, so it can use
    // them again in this same pass.
    for (Section& section : sections_) {
        delete section.header;
        for (Row& row : section.rows) recycle(row);
    }
    sections_.clear();
    // These paths point into the old rows. A caller who wants the selection kept has to select
    // again after reloading.
    selected_.reset();
    pressed_.reset();
    confirming_.reset();
    drag_.reset();
    if (!dataSource_) {
        layoutRows();
        return;
    }
    const int sectionCount = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    // The sections exist from here on but their rows are added one by one: a data source that asks
    // the list about its rows while answering finds only those already added.
    sections_.resize(sectionCount);
    for (int s = 0; s < sectionCount; ++s) {
        const QString title = dataSource_->tableViewTitleForHeaderInSection(*this, s);
        // An empty title means no header, and then no room is left for one either.
        if (!title.isEmpty()) {
            auto* header = new QLabel(title, content_);
            header->setObjectName(QStringLiteral("sectionHeader"));
            header->setIndent(10);
            header->setStyleSheet(QStringLiteral(
                "QLabel { background: rgba(90, 90, 90, 230); color: white; font-weight: bold; }"));
            header->show();
            sections_[s].header = header;
        }
        const int rows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            TableViewCell* cell = dataSource_->tableViewCellForRowAtIndexPath(*this, {s, r});
            // A null cell is allowed: the row keeps its height and separator but shows nothing.
            if (cell) {
                cell->setParent(content_);
                // A reused cell has this filter already; Qt then moves it to the front and does
                // not call it twice.
                cell->installEventFilter(this);
                cell->setEditing(editing_, false);
                cell->show();
            }
            Row row{cell, {}, {}, {}};
            updateEditingControls({s, r}, row);
            sections_[s].rows.push_back(row);
        }
    }
    layoutRows();
}

int TableView::numberOfRowsInSection(int section) const {
    // Counts the rows as last read or changed here, without asking the data source.
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[size_t(section)].rows.size());
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end()) return nullptr;
    auto& pool = it->second;
    // Takes the cell recycled last and skips those destroyed since. Null tells the caller to make
    // a new one.
    while (!pool.empty()) {
        QPointer<TableViewCell> cell = pool.back();
        pool.pop_back();
        if (cell) return cell;
    }
    return nullptr;
}

const TableView::Row* TableView::rowAt(IndexPath indexPath) const {
    // The bounds check behind the lookups by path. The pointer it gives holds only until rows are
    // added, removed or reloaded.
    if (indexPath.section < 0 || indexPath.section >= int(sections_.size())) return nullptr;
    const auto& rows = sections_[size_t(indexPath.section)].rows;
    if (indexPath.row < 0 || indexPath.row >= int(rows.size())) return nullptr;
    return &rows[size_t(indexPath.row)];
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath indexPath) const {
    const Row* row = rowAt(indexPath);
    if (!row) return nullptr;
    // In content coordinates. A row scrolled out of view gives null although its cell exists.
    const QRect visible(0, contentOffsetY(), content_->width(), viewport()->height());
    return visible.intersects(rectForRowAtIndexPath(indexPath)) ? row->cell.data() : nullptr;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    // Partly visible rows count. With rows of 44, no headers, an offset of 50 and a viewport of
    // 100, the visible part is 50 to 149, which gives rows 1, 2 and 3.
    const QRect visible(0, contentOffsetY(), content_->width(), viewport()->height());
    for (int s = 0; s < int(sections_.size()); ++s)
        for (int r = 0; r < int(sections_[size_t(s)].rows.size()); ++r)
            if (visible.intersects(rectForRowAtIndexPath({s, r}))) paths.push_back({s, r});
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    // The cell is tested for null first, as it would otherwise match a row that has no cell.
    for (int s = 0; s < int(sections_.size()); ++s)
        for (int r = 0; r < int(sections_[size_t(s)].rows.size()); ++r)
            if (cell && sections_[size_t(s)].rows[size_t(r)].cell == cell) return IndexPath{s, r};
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathOfWidget(const QObject* widget) const {
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& rows = sections_[size_t(s)].rows;
        for (int r = 0; r < int(rows.size()); ++r) {
            const Row& row = rows[size_t(r)];
            if (widget == row.cell || widget == row.deleteControl || widget == row.confirm ||
                widget == row.grip)
                return IndexPath{s, r};
        }
    }
    return std::nullopt;
}

QLabel* TableView::headerViewForSection(int section) const {
    if (section < 0 || section >= int(sections_.size())) return nullptr;
    return sections_[size_t(section)].header;
}

// ---- geometry

int TableView::sectionTop(int section) const {
    // Must add up heights as layoutRows() does, or the rectangles would no longer fit the widgets.
    // A section past the end gives the height of all rows and headers.
    int y = 0;
    for (int s = 0; s < section && s < int(sections_.size()); ++s) {
        if (sections_[size_t(s)].header) y += kSectionHeaderHeight;
        y += int(sections_[size_t(s)].rows.size()) * rowHeight_;
    }
    return y;
}

QRect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= int(sections_.size()) || !sections_[size_t(section)].header)
        return {};
    return QRect(0, sectionTop(section), content_->width(), kSectionHeaderHeight);
}

QRect TableView::rectForRowAtIndexPath(IndexPath indexPath) const {
    if (!rowAt(indexPath)) return {};
    // Gives the row's resting place, even while a drag has shifted it, and its full height
    // including the separator's pixel.
    int y = sectionTop(indexPath.section);
    if (sections_[size_t(indexPath.section)].header) y += kSectionHeaderHeight;
    return QRect(0, y + indexPath.row * rowHeight_, content_->width(), rowHeight_);
}

void TableView::layoutRows() {
    const int width = viewport()->width();
    int y = 0;
    std::vector<int> separators;
    for (int s = 0; s < int(sections_.size()); ++s) {
        Section& section = sections_[size_t(s)];
        if (section.header) {
            section.header->setGeometry(0, y, width, kSectionHeaderHeight);
            y += kSectionHeaderHeight;
        }
        const int top = y;
        const int count = int(section.rows.size());
        for (int r = 0; r < count; ++r) {
            // While a row is dragged the others make room at its target.
            int slot = r;
            if (drag_ && drag_->from.section == s && r != drag_->from.row) {
                // Dragging row 1 to 3 puts rows 2 and 3 in slots 1 and 2 and leaves slot 3 free;
                // dragging row 3 to 1 puts rows 1 and 2 in slots 2 and 3.
                const int from = drag_->from.row, target = drag_->target;
                if (r > from && r <= target) slot = r - 1;
                if (r < from && r >= target) slot = r + 1;
            }
            const int rowY = top + slot * rowHeight_;
            Row& row = section.rows[size_t(r)];
            // The dragged row's cell, control and grip are left alone here, as dragRowTo() places
            // them under the pointer.
            const bool dragged = drag_ && drag_->from == IndexPath{s, r};
            int left = row.deleteControl ? kDeleteControlWidth : 0;
            int right = row.grip ? kGripWidth : 0;
            // The offer takes the grip's room instead of adding to it. In a width of 320, a row
            // with both controls leaves its cell 320 - 38 - 40 = 242, and with an offer 76 wide
            // 320 - 38 - 76 = 206.
            if (row.confirm) right = confirmationWidth(*row.confirm);
            if (row.cell && !dragged)
                row.cell->setGeometry(left, rowY, std::max(0, width - left - right),
                                      rowHeight_ - 1);
            if (row.deleteControl && !dragged)
                row.deleteControl->setGeometry(4, rowY + (rowHeight_ - 30) / 2, 30, 30);
            if (row.grip && !dragged) {
                row.grip->setGeometry(width - kGripWidth, rowY, kGripWidth, rowHeight_ - 1);
                row.grip->setVisible(!row.confirm);
            }
            if (row.confirm)
                row.confirm->setGeometry(width - right + 4, rowY + (rowHeight_ - 32) / 2,
                                         right - kConfirmMargin, 32);
            // The last pixel of the slot, which the cell leaves free by being one pixel lower. The
            // lines stay in place during a drag.
            separators.push_back(top + (r + 1) * rowHeight_ - 1);
        }
        y += count * rowHeight_;
    }
    contentOf(content_).separators = std::move(separators);
    content_->resize(width, y);
    content_->update();
}

void TableView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The cells are as wide as the viewport allows, so a new size means a new layout.
    layoutRows();
}

int TableView::contentOffsetY() const { return verticalScrollBar()->value(); }

void TableView::setScrollValue(int value) {
    // The bar's valueChanged handler runs inside setValue() and reads this flag, so it must be set
    // before and cleared after.
    scrollingByCode_ = true;
    verticalScrollBar()->setValue(value);
    scrollingByCode_ = false;
}

void TableView::scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position) {
    const QRect rect = rectForRowAtIndexPath(indexPath);
    if (rect.isNull()) return;
    // The scroll range follows the content's new size only once the layout has run.
    verticalScrollBar()->setRange(0, std::max(0, content_->height() - viewport()->height()));
    const int height = viewport()->height();
    int value = contentOffsetY();
    switch (position) {
        case TableViewScrollPosition::Top:
            // The bar limits the value to its range, so a row near the end stops short of the top.
            value = rect.top();
            break;
        case TableViewScrollPosition::Middle:
            // A row at 440 to 483 has its centre at 461; in a viewport of 300 the offset becomes
            // 311.
            value = rect.center().y() - height / 2;
            break;
        case TableViewScrollPosition::Bottom:
            // QRect's bottom() is the last pixel inside, hence the 1: for the same row 484 - 300 =
            // 184.
            value = rect.bottom() + 1 - height;
            break;
        case TableViewScrollPosition::None:
            // Moves as little as possible: a row fully in view leaves the offset alone, one above
            // goes to the top edge, one below to the bottom edge.
            if (rect.top() < value)
                value = rect.top();
            else if (rect.bottom() + 1 > value + height)
                value = rect.bottom() + 1 - height;
            break;
    }
    setScrollValue(value);
}

// ---- selection, deletion, editing

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath,
                                     TableViewScrollPosition position) {
    if (selected_)
        if (const Row* row = rowAt(*selected_); row && row->cell) row->cell->setHighlighted(false);
    // The old selection goes even when no path is given or the path has no row, so nothing is
    // selected then. The delegate is not told; cellEvent() does that for a tap.
    selected_.reset();
    if (!indexPath) return;
    const Row* row = rowAt(*indexPath);
    if (!row) return;
    selected_ = indexPath;
    if (row->cell) row->cell->setHighlighted(true);
    // None means no scrolling at all here, while scrollToRowAtIndexPath() would still bring the
    // row into view.
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath) {
    // The highlight is taken off whether or not this row is the selected one.
    if (const Row* row = rowAt(indexPath); row && row->cell) row->cell->setHighlighted(false);
    if (selected_ == indexPath) selected_.reset();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, bool slideRight) {
    std::vector<IndexPath> sorted = indexPaths;
    // From the last to the first, so that an erased row does not shift the paths still to come:
    // for rows 1 and 3, taking 1 first would make path 3 name the old row 4. Give each path once,
    // since a repeated one would take the row that moved up.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (IndexPath path : sorted) {
        if (!rowAt(path)) continue;
        auto& rows = sections_[size_t(path.section)].rows;
        // Copied, because the widgets are still needed after the row has left the list.
        Row row = rows[size_t(path.row)];
        rows.erase(rows.begin() + path.row);
        dropEditingControls(row);
        if (TableViewCell* cell = row.cell) {
            // The cell may stay on screen while it slides, but must no longer act as a row. It is
            // destroyed afterwards, not put in the reuse pool.
            cell->removeEventFilter(this);
            if (slideRight) {
                // It slides over the rows that close the gap; presses go through to them.
                cell->setAttribute(Qt::WA_TransparentForMouseEvents);
                // No start value is set, so it starts from where the cell is. Being the cell's
                // child, the animation goes with it.
                auto* slide = new QPropertyAnimation(cell, "pos", cell);
                slide->setDuration(kDeleteSlideMs);
                slide->setEndValue(QPoint(content_->width(), cell->y()));
                connect(slide, &QPropertyAnimation::finished, cell, &QObject::deleteLater);
                cell->raise();
                slide->start(QAbstractAnimation::DeleteWhenStopped);
            } else {
                cell->deleteLater();
            }
        }
        // The selection stays with its row: with row 4 selected, deleting 3 and 1 turns it into 3
        // and then 2.
        if (selected_ && selected_->section == path.section) {
            if (selected_->row == path.row)
                selected_.reset();
            else if (selected_->row > path.row)
                --selected_->row;
        }
    }
    confirming_.reset();
    pressed_.reset();
    layoutRows();
}

void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    // The offer's button needs no separate removal, as updateEditingControls() drops the controls
    // of each row below.
    confirming_.reset();
    drag_.reset();
    for (int s = 0; s < int(sections_.size()); ++s) {
        auto& rows = sections_[size_t(s)].rows;
        for (int r = 0; r < int(rows.size()); ++r) {
            if (rows[size_t(r)].cell) rows[size_t(r)].cell->setEditing(editing, animated);
            updateEditingControls({s, r}, rows[size_t(r)]);
        }
    }
    layoutRows();
}

void TableView::dropEditingControls(Row& row) {
    discard(row.deleteControl);
    discard(row.confirm);
    discard(row.grip);
}

void TableView::updateEditingControls(IndexPath indexPath, Row& row) {
    dropEditingControls(row);
    // Outside editing the call only removes what was there.
    if (!editing_ || !dataSource_) return;
    if (dataSource_->tableViewCanEditRowAtIndexPath(*this, indexPath)) {
        auto* control = new QToolButton(content_);
        control->setObjectName(QStringLiteral("deleteControl"));
        control->setText(QStringLiteral("\u2212"));
        control->setStyleSheet(QStringLiteral(
            "QToolButton { background: rgb(220, 40, 40); color: white; border: 2px solid white;"
            " border-radius: 13px; font-weight: bold; font-size: 16px; }"
            "QToolButton:focus { border-color: rgb(120, 190, 255); }"));
        // The row is looked up at the click, because deletions and moves change its path after the
        // control is made. A click that reaches the control while its own offer stands takes the
        // offer back.
        connect(control, &QToolButton::clicked, this, [this, control] {
            const auto path = indexPathOfWidget(control);
            showDeleteConfirmation(confirming_ == path ? std::nullopt : path);
        });
        control->show();
        row.deleteControl = control;
    }
    if (dataSource_->tableViewCanMoveRowAtIndexPath(*this, indexPath)) {
        auto* grip = new QLabel(QStringLiteral("\u2261"), content_);
        // eventFilter() recognizes the grip by this name, so the two must agree.
        grip->setObjectName(QStringLiteral("reorderControl"));
        grip->setAlignment(Qt::AlignCenter);
        grip->setStyleSheet(
            QStringLiteral("QLabel { color: rgb(170, 170, 170); font-size: 22px; }"));
        grip->setCursor(Qt::SizeVerCursor);
        grip->installEventFilter(this);
        grip->show();
        row.grip = grip;
    }
}

void TableView::showDeleteConfirmation(std::optional<IndexPath> indexPath) {
    // At most one row offers "Delete", so a standing offer is withdrawn before a new one is made.
    if (confirming_) {
        auto& rows = sections_[size_t(confirming_->section)].rows;
        if (confirming_->row < int(rows.size())) {
            Row& row = rows[size_t(confirming_->row)];
            // The keyboard goes back where the offer came from, not on to the next row.
            if (row.confirm && row.deleteControl &&
                row.confirm->window()->focusWidget() == row.confirm)
                row.deleteControl->setFocus(Qt::OtherFocusReason);
            discard(row.confirm);
        }
    }
    confirming_.reset();
    if (indexPath && rowAt(*indexPath)) {
        auto* confirm = new QPushButton(deleteTitle_, content_);
        confirm->setObjectName(QStringLiteral("deleteConfirmation"));
        confirm->setStyleSheet(
            QStringLiteral("QPushButton { background: rgb(220, 40, 40); color: white; border: none;"
                           " border-radius: 4px; font-weight: bold; }"
                           "QPushButton:focus { border: 2px solid rgb(120, 190, 255); }"));
        confirm->ensurePolished();  // the style sheet's bold font, which its width is made for
        connect(confirm, &QPushButton::clicked, this, [this, confirm] {
            const auto path = indexPathOfWidget(confirm);
            if (!path || !dataSource_) return;
            // Closed before the data source is called, since it may change or reload the rows from
            // inside the call. The list does not remove the row on its own.
            confirming_.reset();
            dataSource_->tableViewCommitDeleteForRowAtIndexPath(*this, *path);
        });
        confirm->show();
        sections_[size_t(indexPath->section)].rows[size_t(indexPath->row)].confirm = confirm;
        // The keyboard goes to the offer, so that Space or Enter confirms. It moves before the
        // offer stands: a name field it leaves commits what was typed there, no key on the offer.
        const QPointer<QPushButton> offered(confirm);
        confirm->setFocus(Qt::OtherFocusReason);
        // Unless the list was read again meanwhile, every press and key of the application is
        // seen first while the offer stands.
        if (const Row* row = rowAt(*indexPath); offered && row && row->confirm == offered) {
            confirming_ = indexPath;
            // Installing it again while it is still there does not make it run twice.
            qApp->installEventFilter(pressGuard_);
        }
    }
    // The cell gives up room for the offer, or gets it back.
    layoutRows();
}

int TableView::confirmationWidth(const QAbstractButton& confirm) const {
    const int text = confirm.fontMetrics().horizontalAdvance(confirm.text());
    // A text 60 wide gives 60 + 16 + 10 = 86. layoutRows() makes the button 76 of these, 4 from
    // the left and 6 from the right edge of that room.
    return std::max(kConfirmWidth, text + kConfirmPadding + kConfirmMargin);
}

bool TableView::inputWhileConfirming(QObject* watched, QEvent* event) {
    // The filter is taken off here, at the next event, and not when the offer ends: the release of
    // a swallowed press or key may still be on its way and must be caught.
    if (!confirming_ && !swallowRelease_ && !heldKey_) {
        qApp->removeEventFilter(pressGuard_);
        return false;
    }
    // A filter on the application also gets the events of objects that are neither widget nor
    // window; these pass.
    if (!watched->isWidgetType() && !watched->isWindowType()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            return pressWhileConfirming(watched, static_cast<QMouseEvent*>(event));
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return keyWhileConfirming(watched, static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod:
            return textWhileConfirming(watched, static_cast<QInputMethodEvent*>(event));
        default:
            return false;
    }
}

bool TableView::pressWhileConfirming(QObject* watched, QMouseEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // Belongs to the press swallowed before. The first release clears the flag, so later ones
        // pass.
        if (!swallowRelease_) return false;
        swallowRelease_ = false;
        return true;
    }
    // A hidden list keeps its offer and lets the press through.
    if (!confirming_ || !isVisible()) return false;
    // The window's own press comes first, before any widget has it (or the focus it gives):
    // the widget is the one under it.
    QWidget* widget = nullptr;
    if (watched->isWidgetType()) {
        widget = static_cast<QWidget*>(watched);
    } else if (QWidget* topLevel = topLevelOf(watched)) {
        widget = topLevel->childAt(event->position().toPoint());
        // childAt() finds nothing where the top-level widget itself was hit.
        if (!widget) widget = topLevel;
    }
    if (!widget) return false;
    const Row* row = rowAt(*confirming_);
    QWidget* confirm = row ? row->confirm.data() : nullptr;
    // A press on the offer goes through, or the button could never be clicked.
    if (confirm && (widget == confirm || confirm->isAncestorOf(widget))) return false;
    // Inside the list the press only takes the offer back; elsewhere (a bar above the list, the
    // globe) it also acts where it lands. Noted first: the filter stays for what it swallows.
    swallowRelease_ = widget == this || isAncestorOf(widget);
    showDeleteConfirmation(std::nullopt);
    return swallowRelease_;
}

bool TableView::keyWhileConfirming(QObject* watched, QKeyEvent* event) {
    const QEvent::Type type = event->type();
    const int key = event->key();
    // A letter typed in the list shows the order: its shortcut check takes the offer back and sets
    // heldKey_, its press arrives with heldKeyPressPending_ set and is swallowed, and so are its
    // repeats and its release.
    if (heldKey_ && key == *heldKey_) {
        if (type == QEvent::KeyRelease) {
            // A held key may send releases between its repeats; only the real one ends the hold.
            if (!event->isAutoRepeat()) heldKey_.reset();
            return true;
        }
        // The press that took the offer back, after its shortcut check (which also goes up the
        // focus widget's parents), or repeating while held.
        if (heldKeyPressPending_ || event->isAutoRepeat()) {
            if (type == QEvent::KeyPress) heldKeyPressPending_ = false;
            return true;
        }
        heldKey_.reset();  // pressed anew: its release went to another application
    }
    if (type == QEvent::KeyRelease || !confirming_ || !isVisible() || isModifierKey(key))
        return false;
    QWidget* widget = keyboardTarget(watched);
    const Row* row = rowAt(*confirming_);
    QAbstractButton* confirm = row ? row->confirm.data() : nullptr;
    if (confirm && widget == confirm) {
        // Space is the button's own; Enter confirms as it would on a dialog's default button.
        if (key == Qt::Key_Space) return false;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The shortcut check of Enter passes, and the press that follows confirms.
            if (type != QEvent::KeyPress) return false;
            // Noted before the click, which may change the rows and the focus: the repeats and the
            // release of this Enter are then swallowed instead of reaching the next widget.
            heldKey_ = key;
            heldKeyPressPending_ = false;
            confirm->click();
            return true;
        }
    }
    // Elsewhere (a bar above the list, the globe) the key also acts where it goes. Noted first:
    // the filter stays for what it swallows.
    const bool inList = widget && (widget == this || isAncestorOf(widget));
    if (inList) {
        heldKey_ = key;
        // After a shortcut check the press is still to come and must be swallowed; if this is the
        // press itself, only repeats and the release remain.
        heldKeyPressPending_ = type == QEvent::ShortcutOverride;
    }
    showDeleteConfirmation(std::nullopt);
    // A shortcut check is swallowed unanswered, so the window's shortcuts still act.
    return inList;
}

bool TableView::textWhileConfirming(QObject* watched, QInputMethodEvent* event) {
    // Typed through an input method: only its committed text is typing.
    if (!confirming_ || !isVisible() || event->commitString().isEmpty()) return false;
    // Found before the offer is withdrawn, because withdrawing it can move the focus.
    QWidget* widget = keyboardTarget(watched);
    showDeleteConfirmation(std::nullopt);
    return widget && (widget == this || isAncestorOf(widget));
}

QAbstractButton* TableView::deleteControlForRow(IndexPath indexPath) const {
    // The button is null outside editing and for a row the data source does not let go.
    const Row* row = rowAt(indexPath);
    return row ? row->deleteControl.data() : nullptr;
}

QAbstractButton* TableView::deleteConfirmationForRow(IndexPath indexPath) const {
    const Row* row = rowAt(indexPath);
    return row ? row->confirm.data() : nullptr;
}

QWidget* TableView::reorderControlForRow(IndexPath indexPath) const {
    const Row* row = rowAt(indexPath);
    return row ? row->grip.data() : nullptr;
}

// ---- touches

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    if (auto* cell = qobject_cast<TableViewCell*>(watched)) return cellEvent(cell, event);
    if (auto* widget = qobject_cast<QWidget*>(watched);
        widget && widget->objectName() == "reorderControl")
        return gripEvent(widget, event);
    // The scroll area watches its content for size changes this way, so what is not handled above
    // has to reach it for the scroll range to follow.
    return QScrollArea::eventFilter(watched, event);
}

bool TableView::cellEvent(TableViewCell* cell, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // While editing no row is picked, and the press stays with the cell and what lies in
            // it.
            if (editing_) return false;
            pressed_ = indexPathForCell(cell);
            pressPosition_ = mouse->globalPosition().toPoint();
            if (pressed_) cell->setHighlighted(true);
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // 5 pixels across and 4 down add up to 9, more than the 8 allowed, and end the press.
            if (pressed_ &&
                (mouse->globalPosition().toPoint() - pressPosition_).manhattanLength() > kTapSlop) {
                // The selected row stays highlighted when a press on it turns into a scroll.
                if (pressed_ != selected_) cell->setHighlighted(false);
                pressed_.reset();
            }
            return pressed_.has_value();
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !pressed_) return false;
            // Copied before the press is cleared, and used below even if the delegate changes the
            // rows.
            const IndexPath path = *pressed_;
            pressed_.reset();
            // The cell no longer stands where it was pressed, so nothing is picked, though the
            // release is used up.
            if (indexPathForCell(cell) != path) return true;
            // Selected before the delegate is told, so that it finds the selection already made.
            selectRowAtIndexPath(path, TableViewScrollPosition::None);
            if (delegate_) delegate_->tableViewDidSelectRowAtIndexPath(*this, path);
            return true;
        }
        default:
            return false;
    }
}

void TableView::dragRowTo(int y, QWidget* grip) {
    auto& rows = sections_[size_t(drag_->from.section)].rows;
    const QRect first = rectForRowAtIndexPath({drag_->from.section, 0});
    const int last = int(rows.size()) - 1;
    // The row's top follows the pointer but stays between the first and last slot of its own
    // section, so a row cannot leave it.
    const int top = std::clamp(y - drag_->grabOffset, first.top(), first.top() + last * rowHeight_);
    // The nearest slot: with rows of 44 and a top 70 below the first, 70 / 44 is about 1.6, so the
    // target is 2. It changes when the row is half way over its neighbour.
    drag_->target = std::clamp(int(std::lround(double(top - first.top()) / rowHeight_)), 0, last);
    // Needs the new target, by which the other rows make room.
    layoutRows();
    Row& row = rows[size_t(drag_->from.row)];
    if (row.cell) row.cell->move(row.cell->x(), top);
    if (row.deleteControl) row.deleteControl->move(4, top + (rowHeight_ - 30) / 2);
    grip->move(grip->x(), top);
}

bool TableView::gripEvent(QWidget* grip, QEvent* event) {
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return false;
    // Measured in the content, which stays put; the grip itself moves along with the pointer.
    const int y = content_->mapFromGlobal(mouse->globalPosition().toPoint()).y();
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto path = indexPathOfWidget(grip);
            if (mouse->button() != Qt::LeftButton || !path) return false;
            // The last value is how far below the row's top it was taken, so it does not jump to
            // the pointer: pressed at 100 with the top at 88, it keeps 12.
            drag_ = Drag{*path, path->row, y - rectForRowAtIndexPath(*path).top()};
            const Row& row = sections_[size_t(path->section)].rows[size_t(path->row)];
            if (row.cell) row.cell->raise();
            grip->raise();
            return true;
        }
        case QEvent::MouseMove:
            // The drag may have ended meanwhile, as reloadData() and setEditing() drop it.
            if (!drag_) return false;
            dragRowTo(y, grip);
            return true;
        case QEvent::MouseButtonRelease: {
            if (!drag_) return false;
            dragRowTo(y, grip);
            const Drag drag = *drag_;
            // Cleared before the layout below, which then puts the dragged row into its slot as
            // well.
            drag_.reset();
            auto& rows = sections_[size_t(drag.from.section)].rows;
            if (drag.target != drag.from.row) {
                // The selected path would name another row after the move, so the selection is
                // dropped.
                selectRowAtIndexPath(std::nullopt, TableViewScrollPosition::None);
                Row moved = rows[size_t(drag.from.row)];
                rows.erase(rows.begin() + drag.from.row);
                // The target counts places after the removal: moving B from 1 to 3 in A B C D
                // leaves A C D and then gives A C D B.
                rows.insert(rows.begin() + drag.target, moved);
            }
            layoutRows();
            // Told last, when the list already has the new order, and not at all if the row came
            // back to its old place. The data source has to put its own data in the same order.
            if (drag.target != drag.from.row && dataSource_)
                dataSource_->tableViewMoveRowAtIndexPath(*this, drag.from,
                                                         {drag.from.section, drag.target});
            return true;
        }
        default:
            return false;
    }
}

}  // namespace screens
