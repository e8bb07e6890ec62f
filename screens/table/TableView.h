#pragma once
// A sectioned list of row widgets, as the screens' tables need it: a data source gives the
// sections, their rows (TableViewCell widgets, reused across reloads by identifier) and their
// header titles; a delegate hears picks and the list's scrolling. In editing mode rows that
// may be edited show a delete control on the left (pressing it offers a "Delete" button on the
// right, as wide as its text, which commits) and rows that may move a grip on the right to drag
// them to another place in their section. While "Delete" is offered, a press anywhere but on it
// takes the offer back; inside the list that press does nothing else (no row, control or
// header acts on it). Keys act as presses do: the offered button has the keyboard, Space or
// Enter there confirms, and any other key takes the offer back (and the keyboard back to the
// row's delete control); with the keyboard in the list that key does nothing else, though the
// window's shortcuts (Ctrl+Q) still act.
//
// Every row exists as a widget (the lists are short), but the list answers a row's widget
// only while the row is on screen, so callers refresh what is seen. Rows are one height.
//
// Scrolling as the delegate hears it: the user moving the list (wheel or scroll bar) scrolls;
// letting go of the scroll bar ends dragging without deceleration; a wheel scroll ends
// decelerating once the wheel has rested briefly. Scrolling by code tells nothing.
#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

#include "screens/table/IndexPath.h"
#include "screens/table/TableViewCell.h"

class QAbstractButton;
class QInputMethodEvent;
class QKeyEvent;
class QLabel;
class QMouseEvent;

namespace screens {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    // The row's widget: one from dequeueReusableCellWithIdentifier, or a new one (the list
    // takes it over).
    virtual TableViewCell* tableViewCellForRowAtIndexPath(TableView& tableView,
                                                          IndexPath indexPath) = 0;
    // Empty: the section has no header.
    virtual QString tableViewTitleForHeaderInSection(TableView& tableView, int section) {
        return {};
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        return false;
    }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        return false;
    }
    // The user confirmed deleting the row: change the data, then deleteRowsAtIndexPaths.
    virtual void tableViewCommitDeleteForRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
    }
    // The user dragged a row to another place; the list shows it there already.
    virtual void tableViewMoveRowAtIndexPath(TableView& tableView, IndexPath from, IndexPath to) {}
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {}
    virtual void scrollViewDidScroll(TableView& tableView) {}
    virtual void scrollViewDidEndDragging(TableView& tableView, bool decelerate) {}
    virtual void scrollViewDidEndDecelerating(TableView& tableView) {}
};

class TableView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 44;
    static constexpr int kSectionHeaderHeight = 22;
    // How long a wheel must rest before the scroll counts as ended.
    static constexpr int kScrollRestMs = 150;
    static constexpr int kDeleteSlideMs = 250;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height);
    void setSeparatorColor(const QColor& color);
    // The text of the button that confirms a deletion ("Delete" unless told).
    void setDeleteConfirmationTitle(const QString& title) { deleteTitle_ = title; }
    void setBackgroundColor(const QColor& color);

    // Asks the data source for everything again; rows shown so far go to the reuse pool and
    // the selection is cleared.
    void reloadData();
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // A row waiting for reuse under the identifier, made ready; null when there is none.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    // The row's widget while the row is on screen, else null.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // In the coordinates of the list's content (its whole height).
    QRect rectForRowAtIndexPath(IndexPath indexPath) const;
    QRect rectForHeaderInSection(int section) const;
    // The header of the section, or null.
    QLabel* headerViewForSection(int section) const;

    // The rows are gone from the data already; they leave the list, sliding out to the right
    // when `slideRight`, and the rows below close the gap. No row is asked for again.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, bool slideRight);
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position);
    // A row selected by code keeps its highlighted look; nothing is told to the delegate.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    // The scroll bars show at all times here, so there is nothing to flash.
    void flashScrollIndicators() {}
    int contentOffsetY() const;

    // The editing controls of a row while editing (null otherwise), for the user and tests:
    // the delete control, the "Delete" button it brings up, and the grip to drag the row.
    QAbstractButton* deleteControlForRow(IndexPath indexPath) const;
    QAbstractButton* deleteConfirmationForRow(IndexPath indexPath) const;
    QWidget* reorderControlForRow(IndexPath indexPath) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;  // the viewport's

private:
    struct Row {
        QPointer<TableViewCell> cell;
        QPointer<QAbstractButton> deleteControl;
        QPointer<QAbstractButton> confirm;
        QPointer<QWidget> grip;
    };
    struct Section {
        QPointer<QLabel> header;
        std::vector<Row> rows;
    };
    struct Drag {
        IndexPath from;
        int target = 0;
        int grabOffset = 0;  // from the row's top to the pointer
    };

    void layoutRows();
    int sectionTop(int section) const;
    void recycle(Row& row);
    void updateEditingControls(IndexPath indexPath, Row& row);
    void dropEditingControls(Row& row);
    void showDeleteConfirmation(std::optional<IndexPath> indexPath);
    // Input while "Delete" is offered (seen before any widget gets it): true when swallowed.
    bool inputWhileConfirming(QObject* watched, QEvent* event);
    bool pressWhileConfirming(QObject* watched, QMouseEvent* event);
    bool keyWhileConfirming(QObject* watched, QKeyEvent* event);
    bool textWhileConfirming(QObject* watched, QInputMethodEvent* event);
    // The width the offered "Delete" takes at the right of its row.
    int confirmationWidth(const QAbstractButton& confirm) const;
    void setScrollValue(int value);
    const Row* rowAt(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathOfWidget(const QObject* widget) const;
    bool cellEvent(TableViewCell* cell, QEvent* event);
    bool gripEvent(QWidget* grip, QEvent* event);
    // The dragged row follows the pointer at `y` (content coordinates); the others make room.
    void dragRowTo(int y, QWidget* grip);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    QWidget* content_;
    QObject* pressGuard_;  // the application's filter while "Delete" is offered
    std::vector<Section> sections_;
    std::map<QString, std::vector<QPointer<TableViewCell>>> reusePool_;
    int rowHeight_ = kDefaultRowHeight;
    QColor separatorColor_{255, 255, 255, 128};
    QString deleteTitle_ = QStringLiteral("Delete");
    bool editing_ = false;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> pressed_;
    QPoint pressPosition_;
    std::optional<IndexPath> confirming_;
    // The press that took the offer back was swallowed: so is its release.
    bool swallowRelease_ = false;
    // Likewise the key that took it back, until it is let go (its repeats too), and whether
    // its press is still to come after its shortcut check.
    std::optional<int> heldKey_;
    bool heldKeyPressPending_ = false;
    std::optional<Drag> drag_;
    bool scrollingByCode_ = false;
    bool draggingScrollBar_ = false;
    QTimer scrollRest_;
};

}  // namespace screens
