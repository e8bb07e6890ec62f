#pragma once
// The tool bar's strip: one icon cell per item, running across in portrait and down in
// landscape, centred across the strip and faded out at both ends. A selected cell stands on a
// light plate; a cell's opacity is its content's (dimming) times its own (highlight). It only
// shows and reports (highlight, tap); the rules are the tool-bar model's.
#include <QImage>
#include <vector>

#include "screens/StripView.h"

namespace screens {

class ToolCell;

struct ToolCellState {
    QImage icon;
    bool selected = false;
    double contentAlpha = 1.0;
    double cellAlpha = 1.0;
};

class ToolStripView : public StripView {
    Q_OBJECT
public:
    explicit ToolStripView(QWidget* parent = nullptr);

    // A new set of `count` cells, scrolled to the first.
    void reloadData(int count);
    int count() const { return int(cells_.size()); }
    void setCell(int index, const ToolCellState& state);
    const ToolCellState& cellState(int index) const;
    QWidget* cell(int index) const;
    // The cell's frame in the strip's coordinates when any of it is in sight; null otherwise.
    QRect visibleCellRect(int index) const;

private:
    std::vector<ToolCell*> cells_;
};

}  // namespace screens
