/*
 * Feeds two Qt charts, temperature curves and precipitation bars, from the model's answers.
 * Construction sets the frames, builds both charts and the overlay, and ends with a first reload;
 * after that, setMeasures() reloads only when the model reports a change. A reload updates ranges,
 * curve points and bar values in the existing objects, then has the overlay's decorations computed
 * from the same model state. Axes and bar sets are made once, while spline pieces are added when
 * gaps in the data call for more.
 */
#include "screens/chart/MaxiPickerClimateChartView.h"

#include <QBarSet>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QSplineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

#include "model/DataStore.h"
#include "platform/UserDefaults.h"

namespace screens {

namespace {

// A plot's position here is also its index in curvePieces_.
const char* const kCurves[] = {kPlotSst, kPlotTmin, kPlotTmax};

QColor grey(float white) { return QColor::fromRgbF(white, white, white, 1); }

// An axis that draws only grid lines: the overlay paints labels and tick marks.
QValueAxis* gridAxis(const QColor& grid) {
    auto* axis = new QValueAxis;
    axis->setLabelsVisible(false);
    axis->setLineVisible(false);
    axis->setTitleVisible(false);
    axis->setGridLinePen(QPen(grid, 1));
    axis->setMinorGridLineVisible(false);
    axis->setMinorTickCount(0);
    return axis;
}

// Grid lines at each month boundary, 0 to 12.
void monthGrid(QValueAxis* axis) {
    axis->setRange(0, 12);
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickCount(13);
}

// Draws a level line as a two-point series across the twelve months. The series must join the
// chart before the axes are attached, and the axes must already be on that chart, or Qt Charts
// refuses to attach them.
QLineSeries* horizontalLine(QChart* chart, double y, const QPen& pen, QValueAxis* x,
                            QValueAxis* yAxis) {
    auto* line = new QLineSeries;
    line->append(0, y);
    line->append(12, y);
    line->setPen(pen);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(yAxis);
    return line;
}

}  // namespace

// The model's initialiser calls currentUnits(), which reads defaults_, so defaults_ has to stay
// declared before model_ in the class. The defaults are held by reference and must outlive this
// view.
MaxiPickerClimateChartView::MaxiPickerClimateChartView(const QRect& frame,
                                                       const platform::UserDefaults& defaults,
                                                       StringLookup strings, QWidget* parent,
                                                       QLocale locale)
    : QWidget(parent),
      defaults_(defaults),
      strings_(std::move(strings)),
      model_(int(defaults.integerForKey(QString::fromUtf8(kClimateDataTypeKey))), currentUnits(),
             std::move(locale)) {
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    createWithFrame(QRectF(QPointF(0, 0), QSizeF(frame.size())));
}

ClimateChartUnits MaxiPickerClimateChartView::currentUnits() const {
    // Read every frame: the keys are made once.
    static const QString temperature = QString::fromUtf8(model::defaultskeys::kTemperature);
    static const QString precipitation = QString::fromUtf8(model::defaultskeys::kPrecipitation);
    return {unsigned(defaults_.integerForKey(temperature)),
            unsigned(defaults_.integerForKey(precipitation))};
}

// The order matters: both graphs take their plot areas from frames_, the overlay is raised above
// the two chart hosts, and reloadData() writes to the axes, the bar sets and the overlay, so it
// comes last.
void MaxiPickerClimateChartView::createWithFrame(const QRectF& frame) {
    frames_ = climateChartFrames(frame);
    createTempGraphWithFrame(frames_.tempGraph);
    createPrecSunGraphWithFrame(frames_.precSunGraph);
    overlay_ = new ClimateChartOverlay(this);
    overlay_->setGeometry(rect());
    overlay_->raise();
    model_.scaleTempGraphToFitPlots();
    reloadData();
}

QChart* MaxiPickerClimateChartView::createGraph(const QRectF& frame, const QRectF& plotArea,
                                                QChartView** host) {
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins());
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    *host = new QChartView(chart, this);
    (*host)->setGeometry(frame.toRect());
    (*host)->setFrameShape(QFrame::NoFrame);
    (*host)->setBackgroundBrush(Qt::NoBrush);
    (*host)->setStyleSheet(QStringLiteral("background: transparent"));
    (*host)->setRenderHint(QPainter::Antialiasing);
    (*host)->setAttribute(Qt::WA_TransparentForMouseEvents);
    chart->resize(frame.size());
    // The plot area comes in this widget's coordinates, but the chart counts from its own corner:
    // with a frame starting at y = 100, a plot area at y = 110 becomes 10.
    chart->setPlotArea(plotArea.translated(-frame.topLeft()));
    return chart;
}

void MaxiPickerClimateChartView::createTempGraphWithFrame(const QRectF& frame) {
    tempGraph_ = createGraph(frame, frames_.tempPlotArea, &tempHost_);
    createTempAxes();
    // The x axis line crosses the y axis at 0; the curves go over it.
    horizontalLine(tempGraph_, 0, QPen(grey(0.75f), 1.5), tempX_, tempY_);
    // Starts each curve with no pieces; reloadCurve() adds them as runs of months need them.
    curvePieces_.resize(std::size(kCurves));
}

void MaxiPickerClimateChartView::createTempAxes() {
    tempX_ = gridAxis(grey(0.5f));
    monthGrid(tempX_);
    tempY_ = gridAxis(grey(0.75f));
    // Dynamic ticks are counted from the anchor in steps of the interval, so the lines stay on its
    // multiples whatever range is fitted: -7 to 28 with an interval of 10 gives lines at 0, 10 and
    // 20. The interval is set at each reload.
    tempY_->setTickType(QValueAxis::TicksDynamic);
    tempY_->setTickAnchor(0);
    tempY_->setMinorTickCount(1);
    tempY_->setMinorGridLineVisible(true);
    tempY_->setMinorGridLinePen(QPen(grey(0.5f), 1));
    tempGraph_->addAxis(tempX_, Qt::AlignBottom);
    tempGraph_->addAxis(tempY_, Qt::AlignLeft);
}

void MaxiPickerClimateChartView::createPrecSunGraphWithFrame(const QRectF& frame) {
    precSunGraph_ = createGraph(frame, frames_.precPlotArea, &precSunHost_);
    // The axes have to exist before the bars and the top line attach to them.
    createPrecSunAxes();
    // Qt Charts draws bars up or down from 0: a clear bar from 0 to the base with the value
    // stacked under it hangs the bar from the base.
    bars_ = new QStackedBarSeries;
    // Half of the unit between bars, so January's bar covers 0.25 to 0.75 on the month axis.
    bars_->setBarWidth(0.5);
    barBases_ = new QBarSet(QString());
    barBases_->setColor(Qt::transparent);
    barBases_->setBorderColor(Qt::transparent);
    barValues_ = new QBarSet(QString::fromUtf8(kPlotPrec));
    barValues_->setColor(climateChartColor(kPlotPrec));
    barValues_->setPen(Qt::NoPen);
    barBases_->setPen(Qt::NoPen);
    bars_->append(barBases_);
    bars_->append(barValues_);
    precSunGraph_->addSeries(bars_);
    // Bar i stands at x = i on its own axis; shifted by half a month it is centred in month i.
    precBarX_ = new QValueAxis;
    precBarX_->setRange(-0.5, 11.5);
    precBarX_->setVisible(false);
    precSunGraph_->addAxis(precBarX_, Qt::AlignBottom);
    bars_->attachAxis(precBarX_);
    bars_->attachAxis(precY_);
    // The one major grid line, along the top at y = 0.
    horizontalLine(precSunGraph_, 0, QPen(grey(0.75f), 1), precX_, precY_);
}

// Called at creation and again by each reload: the axis objects are made the first time only, and
// later calls just refresh the range and the tick places.
void MaxiPickerClimateChartView::createPrecSunAxes() {
    const PrecipitationAxes axes = model_.precipitationAxes();
    if (!precX_) {
        precX_ = gridAxis(grey(0.5f));
        monthGrid(precX_);
        precY_ = gridAxis(grey(0.5f));
        precY_->setTickType(QValueAxis::TicksDynamic);
        precSunGraph_->addAxis(precX_, Qt::AlignBottom);
        precSunGraph_->addAxis(precY_, Qt::AlignLeft);
    }
    // The minor grid lines at the six labelled places.
    precY_->setRange(axes.yRange.location, axes.yRange.end());
    // The places run downwards, so the first minus the second gives a positive interval: -3 - (-9)
    // = 6, with lines from -3 down to -33.
    precY_->setTickAnchor(axes.yMinorGrid.front());
    precY_->setTickInterval(axes.yMinorGrid.front() - axes.yMinorGrid[1]);
}

void MaxiPickerClimateChartView::setMeasures(std::span<const HVClimateMonth> measures) {
    if (!model_.setMeasures(measures, currentUnits())) return;
    reloadData();
}

void MaxiPickerClimateChartView::reloadData() {
    ++reloadCount_;
    const PlotRange yRange = model_.tempYRange();
    tempY_->setRange(yRange.location, yRange.end());
    tempY_->setTickInterval(model_.temperatureAxes().yMajorInterval);
    for (const char* plot : kCurves) reloadCurve(plot);

    // The last two records of this plot get no bar: a count of 14 gives twelve bars, and a count
    // of two or less gives none.
    const int bars = model_.numberOfRecordsForPlot(kPlotPrec) - 2;
    QList<qreal> bases, values;
    for (int r = 0; r < bars; ++r) {
        const double base = model_.numberForPlot(kPlotPrec, PlotField::Base, r).value_or(0);
        const std::optional<double> tip = model_.numberForPlot(kPlotPrec, PlotField::Y, r);
        bases.append(base);
        // Stacking adds this value to the base, so it holds the signed distance from base to tip:
        // a base of -3 and a tip of -10 store -3 and -7. A month without a tip still gets a zero
        // entry, which keeps later months in their places.
        values.append(tip ? *tip - base : 0.0);
    }
    barBases_->remove(0, barBases_->count());
    barValues_->remove(0, barValues_->count());
    barBases_->append(bases);
    barValues_->append(values);
    createPrecSunAxes();

    overlay_->setDecorations(climateChartDecorations(
        frames_, model_, model_.temperatureLegend(strings_), model_.precipitationLegend(strings_),
        &ClimateChartOverlay::measure));
}

// Splits the plot's records into runs of neighbouring months that have values and gives each run
// its own spline, so no curve bridges a gap: values in records 0 to 2 and 5 to 11 make two pieces.
// The name must be one of kCurves, as its position there selects the pieces.
void MaxiPickerClimateChartView::reloadCurve(const char* plot) {
    const size_t index =
        size_t(std::find(std::begin(kCurves), std::end(kCurves), std::string_view(plot)) -
               std::begin(kCurves));
    std::vector<QSplineSeries*>& pieces = curvePieces_[index];
    std::vector<QList<QPointF>> runs(1);
    for (int r = 0, count = model_.numberOfRecordsForPlot(plot); r < count; ++r) {
        const std::optional<double> x = model_.numberForPlot(plot, PlotField::X, r);
        const std::optional<double> y = model_.numberForPlot(plot, PlotField::Y, r);
        // A gap opens a new run only when the current one has points, so leading or repeated gaps
        // add nothing. A gap at the end leaves one empty run, which draws nothing.
        if (x && y)
            runs.back().append(QPointF(*x, *y));
        else if (!runs.back().isEmpty())
            runs.emplace_back();
    }
    while (pieces.size() < runs.size()) {
        auto* piece = new QSplineSeries;
        piece->setName(QString::fromUtf8(plot));
        piece->setPen(QPen(climateChartColor(plot), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        tempGraph_->addSeries(piece);
        piece->attachAxis(tempX_);
        piece->attachAxis(tempY_);
        pieces.push_back(piece);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i < runs.size()) {
            pieces[i]->replace(runs[i]);
        } else {
            // Surplus pieces stay in the chart, emptied, for a later reload with more gaps.
            pieces[i]->clear();
        }
    }
}

}  // namespace screens
