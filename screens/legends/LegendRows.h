#pragma once
// The rows of the legend table and their heights, without widgets: one row per legend entry
// (a colour strip, or title and text for layers without a scale, or the footer text for an
// unknown key), and in the forecast view a footer row at the end.
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "engine/HVEarthController.h"
#include "screens/legends/LegendInfoType.h"

namespace screens {

struct LegendRow {
    LegendCellKind kind;
    int lit;
    int entry;  // index into the entries; -1 for the footer row
};

std::vector<LegendRow> legendRows(const std::vector<HVLegendEntry>& entries, bool showFooter);

// Where the parts of a prototype cell stand in its content view; a part the cell lacks has an
// empty rectangle. The strip view covers the strip and, right of and below it, its scale. A
// title wraps: taller than its one line, it pushes what lies below it down.
struct LegendCellGeometry {
    QRectF title;
    QRectF strip;      // the colour strip itself
    QRectF stripView;  // the strip with its scale
    QRectF text;       // its height is fitted to the text
};

// The width of the legend's popover, in points.
inline constexpr double kLegendWidth = 320;
// The title's height in the prototype: one line.
inline constexpr double kLegendTitleHeight = 20;

LegendCellGeometry legendCellPrototype(LegendCellKind kind, double width = kLegendWidth,
                                       double titleHeight = kLegendTitleHeight);

// The height a label of the given width needs for its wrapped text.
using LegendTextHeight = std::function<double(const QString& text, double width)>;

// A row's content height: the text label's top (below a title `titleHeight` high), its fitted
// height and 10 points below.
double legendRowHeight(LegendCellKind kind, const QString& text, const LegendTextHeight& fit,
                       double width = kLegendWidth, double titleHeight = kLegendTitleHeight);
// The popover's content height: the rows' heights less 1 (-1 with no rows).
double legendContentHeight(const std::vector<double>& rowHeights);

}  // namespace screens
