/*
 * Splits a view rectangle into the frames of two stacked graphs and places the texts and tick
 * marks that go over them. The frames come first; climateChartDecorations then maps axis values
 * through chartPointInPlotArea, using the ranges the model reports, and sizes each text with the
 * caller's measure. Nothing is painted or remembered here, so a change of view size, units or data
 * calls for a new computation.
 */
#include "screens/chart/ClimateChartLayout.h"

namespace screens {

namespace {

// Plot-area paddings of the two graphs (top, left, right, bottom).
constexpr double kTempTop = 12, kTempLeft = 20, kTempRight = 5, kTempBottom = 6;
constexpr double kPrecTop = 6, kPrecLeft = 20, kPrecRight = 5, kPrecBottom = 15;
constexpr double kTempShare = 0.6;
constexpr double kYLabelOffset = -4;
constexpr double kPrecTickLength = 7;

const QColor kAxisTextColor = QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1);

}  // namespace

// A 300x200 frame at the origin gives graphs of height 120 and 80. The temperature plot area then
// spans y 12 to 114 and the precipitation one 126 to 185; the lower legend covers 114 to 126, so
// each legend ends where its plot area begins.
ClimateChartFrames climateChartFrames(const QRectF& frame) {
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    ClimateChartFrames f;
    f.tempGraph = QRectF(x, y, w, kTempShare * h);
    f.precSunGraph = QRectF(x, y + kTempShare * h, w, (1 - kTempShare) * h);
    f.tempPlotArea = f.tempGraph.adjusted(kTempLeft, kTempTop, -kTempRight, -kTempBottom);
    f.precPlotArea = f.precSunGraph.adjusted(kPrecLeft, kPrecTop, -kPrecRight, -kPrecBottom);
    f.tempLegend =
        QRectF(f.tempGraph.x() + kTempLeft, f.tempGraph.y(), w - kTempLeft - kTempRight, kTempTop);
    // The precipitation legend reaches up into the temperature graph's bottom padding.
    f.precLegend = QRectF(f.precSunGraph.x() + kPrecLeft, f.precSunGraph.y() - kTempBottom,
                          w - kPrecLeft - kPrecRight, kPrecTop + kTempBottom);
    return f;
}

// View y grows downwards, so values are measured up from the bottom: 10 in a range of 0 to 30,
// with bottom 114 and height 102, lands at 80. Points outside a range are not clamped and fall
// outside the plot area. A range of length 0 maps to its start instead of dividing by zero.
QPointF chartPointInPlotArea(const QRectF& plotArea, const PlotRange& xRange,
                             const PlotRange& yRange, double x, double y) {
    const double fx = xRange.length != 0 ? (x - xRange.location) / xRange.length : 0;
    const double fy = yRange.length != 0 ? (y - yRange.location) / yRange.length : 0;
    return QPointF(plotArea.left() + fx * plotArea.width(),
                   plotArea.bottom() - fy * plotArea.height());
}

ChartDecorations climateChartDecorations(const ClimateChartFrames& frames,
                                         const ClimateChartModel& model,
                                         const std::vector<ChartTextRun>& tempLegend,
                                         const std::vector<ChartTextRun>& precLegend,
                                         const ChartTextMeasure& measure) {
    ChartDecorations out;
    auto yLabel = [&](const QRectF& plotArea, const PlotRange& xRange, const PlotRange& yRange,
                      const ChartAxisLabel& label) {
        const QSizeF size = measure(label.text, ChartTextStyle::Axis);
        // The y axis is taken to stand at x value 0, so an x range that started elsewhere would
        // shift the labels away from the plot's left edge.
        const QPointF at = chartPointInPlotArea(plotArea, xRange, yRange, 0, label.value);
        // Right-aligned against the axis, moved past it by the negative offset.
        const QPointF topLeft(at.x() - kYLabelOffset - size.width(), at.y() - size.height() / 2);
        out.texts.push_back(
            {label.text, QRectF(topLeft, size), ChartTextStyle::Axis, kAxisTextColor});
    };

    const TemperatureAxes temp = model.temperatureAxes();
    for (const ChartAxisLabel& label : temp.yLabels)
        yLabel(frames.tempPlotArea, model.tempXRange(), model.tempYRange(), label);

    const PrecipitationAxes prec = model.precipitationAxes();
    for (const ChartAxisLabel& label : prec.yLabels)
        yLabel(frames.precPlotArea, prec.xRange, prec.yRange, label);
    // The x axis lies on the chart's bottom edge; its ticks are centred on it and the month
    // names hang below them.
    const double bottom = frames.precPlotArea.bottom();
    for (double x : prec.xTicks) {
        // Only the x of the point is used; the 0 passed for y has no effect.
        const double px =
            chartPointInPlotArea(frames.precPlotArea, prec.xRange, prec.yRange, x, 0).x();
        out.ticks.push_back(
            {QPointF(px, bottom - kPrecTickLength / 2), QPointF(px, bottom + kPrecTickLength / 2)});
    }
    for (const ChartAxisLabel& label : prec.monthLabels) {
        const QSizeF size = measure(label.text, ChartTextStyle::Axis);
        // Label values are the middles of the months, so the names sit between two ticks.
        const double px =
            chartPointInPlotArea(frames.precPlotArea, prec.xRange, prec.yRange, label.value, 0).x();
        out.texts.push_back(
            {label.text, QRectF(QPointF(px - size.width() / 2, bottom + kPrecTickLength / 2), size),
             ChartTextStyle::Axis, kAxisTextColor});
    }

    // Runs are set end to end, each starting where the measured width of the one before ends: from
    // x 20, a run 9 wide puts the next at 29. Nothing wraps or clips a legend wider than its
    // frame.
    auto legend = [&](const QRectF& rect, const std::vector<ChartTextRun>& runs) {
        double x = rect.x();
        for (const ChartTextRun& run : runs) {
            const QSizeF size = measure(run.text, ChartTextStyle::Legend);
            out.texts.push_back(
                {run.text, QRectF(QPointF(x, rect.y() + (rect.height() - size.height()) / 2), size),
                 ChartTextStyle::Legend, run.color});
            x += size.width();
        }
    };
    legend(frames.tempLegend, tempLegend);
    legend(frames.precLegend, precLegend);
    return out;
}

}  // namespace screens
