#pragma once
// One row of the legend table, built from its prototype: a title (tag 1), a colour strip with
// its scale (spectrum rows only) and an explanatory text (tag 2), white on the dark popover.
#include <QLabel>
#include <QWidget>

#include "screens/legends/LegendInfoType.h"
#include "screens/legends/LegendStripView.h"

namespace screens {

class LegendCell : public QWidget {
    Q_OBJECT
public:
    LegendCell(LegendCellKind kind, double width, QWidget* parent = nullptr);

    LegendCellKind kind() const { return kind_; }
    QLabel* titleLabel() const { return titleLabel_; }  // null in text-only rows
    QLabel* textLabel() const { return textLabel_; }
    LegendStripView* stripView() const { return stripView_; }  // null but in spectrum rows

    // Shows `title` wrapped in as many lines as it needs, the parts below moved down by what
    // they take beyond one; answers the title's height (none in text-only rows).
    double setTitle(const QString& title);

    static QFont titleFont();
    static QFont textFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LegendCellKind kind_;
    double width_;
    QLabel* titleLabel_ = nullptr;
    QLabel* textLabel_ = nullptr;
    LegendStripView* stripView_ = nullptr;
};

}  // namespace screens
