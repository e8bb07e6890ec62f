#pragma once
// Where the climate chart's parts stand in its view: the temperature graph over the upper 60 %
// and the precipitation graph under it, their plot areas inside fixed paddings, and every
// label, tick mark and legend text that the chart view paints over its graphs. Pure geometry
// of the view's size, the model's axes and legends and a text measure.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

#include "screens/chart/ClimateChartModel.h"

namespace screens {

struct ClimateChartFrames {
    QRectF tempGraph, precSunGraph;     // the two graphs in the view
    QRectF tempPlotArea, precPlotArea;  // in the view
    QRectF tempLegend, precLegend;      // the legend labels in the view
};

// The frames of a chart view of `frame` (the rectangle the panel gives it).
ClimateChartFrames climateChartFrames(const QRectF& frame);

// A data point of a graph in view coordinates.
QPointF chartPointInPlotArea(const QRectF& plotArea, const PlotRange& xRange,
                             const PlotRange& yRange, double x, double y);

enum class ChartTextStyle {
    Axis,    // grey 0.75, 9 points
    Legend,  // the system font, 9 points, coloured per run
};

using ChartTextMeasure = std::function<QSizeF(const QString&, ChartTextStyle)>;

struct ChartText {
    QString text;
    QRectF rect;  // top-left corner and measured size
    ChartTextStyle style;
    QColor color;
};

struct ChartLine {
    QPointF from, to;
};

struct ChartDecorations {
    std::vector<ChartLine> ticks;  // grey 0.5, 1 point wide
    std::vector<ChartText> texts;
};

// Axis labels stand 4 points into the plot area right of the y axes (label offset -4),
// vertically centred on their values; the precipitation x axis has 7-point tick marks centred
// on the chart's bottom edge and the month names centred under the months, below the ticks.
// The legends are left-aligned and vertically centred in their labels.
ChartDecorations climateChartDecorations(const ClimateChartFrames& frames,
                                         const ClimateChartModel& model,
                                         const std::vector<ChartTextRun>& tempLegend,
                                         const std::vector<ChartTextRun>& precLegend,
                                         const ChartTextMeasure& measure);

}  // namespace screens
