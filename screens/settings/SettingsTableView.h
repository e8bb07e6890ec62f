#pragma once
// The grouped table of the settings screens: sections under a header of the height and title
// the data source gives, rows in the value-1 style (the text on the left, a detail text on
// the right, a disclosure chevron) on white, blue while pressed or selected, over the settings'
// grey-blue background. A press on a row selects it and tells the data source.
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QScrollArea>
#include <optional>

#include "screens/table/IndexPath.h"

class QLabel;
class QVBoxLayout;

namespace screens {

struct TableCellContent {
    QString text;
    QString detailText;
};

class SettingsTableDataSource {
public:
    virtual ~SettingsTableDataSource() = default;
    virtual int numberOfSections() const = 0;
    virtual int numberOfRowsInSection(int section) const = 0;
    virtual int heightForHeaderInSection(int section) const = 0;
    // Empty: no title.
    virtual QString titleForHeaderInSection(int section) const = 0;
    virtual TableCellContent cellForRowAtIndexPath(IndexPath indexPath) const = 0;
    virtual void didSelectRowAtIndexPath(IndexPath indexPath) = 0;
};

// One row.
class TableRowCell : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    explicit TableRowCell(QWidget* parent = nullptr);

    const QString& detailText() const { return detailText_; }
    void setDetailText(const QString& text);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString detailText_;
    bool selected_ = false;
};

class SettingsTableView : public QScrollArea {
    Q_OBJECT
public:
    // Red 216, green 218, blue 224.
    static QColor backgroundColor();

    explicit SettingsTableView(QWidget* parent = nullptr);

    // Not owned; it outlives the table.
    void setDataSource(SettingsTableDataSource* dataSource);
    // Builds the sections and rows again from the data source; clears the selection.
    void reloadData();

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    TableRowCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    QLabel* headerForSection(int section) const;
    // The row's frame in the table's own coordinates (null when there is no such row).
    QRect rectForRowAtIndexPath(IndexPath indexPath) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects a row as a press does, without telling the data source.
    void selectRowAtIndexPath(IndexPath indexPath);
    // The highlight goes at once (a fade would add nothing on the desktop).
    void deselectRowAtIndexPath(IndexPath indexPath);

    // Scrolling by wheel and scroll bar on or off.
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const { return scrollEnabled_; }

protected:
    bool viewportEvent(QEvent* event) override;

private:
    struct Section {
        QLabel* header = nullptr;
        QList<TableRowCell*> rows;
    };

    void rowPressed(IndexPath indexPath);

    SettingsTableDataSource* dataSource_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<Section> sections_;
    std::optional<IndexPath> selected_;
    bool scrollEnabled_ = true;
};

}  // namespace screens
