#pragma once
// The monthly climate of a point on Qt Charts: above, the mean minimum, mean maximum and
// sea-surface temperature as curves over the twelve months; below, the monthly precipitation
// as bars hanging from the top of their chart (days with precipitation, or the amount when
// "climateDataType" is 1). Every number comes from ClimateChartModel; this view builds the
// charts once and reloads them when the model changes.
//
// The point panel makes it once with its chart container's bounds and hands it the month
// records of the climate series on every frame.
#include <QChart>
#include <QChartView>
#include <QLocale>
#include <QWidget>
#include <span>
#include <vector>

#include "screens/StringLookup.h"
#include "screens/chart/ClimateChartModel.h"
#include "screens/chart/ClimateChartOverlay.h"

class QBarSet;
class QLineSeries;
class QSplineSeries;
class QStackedBarSeries;
class QValueAxis;

namespace platform {
class UserDefaults;
}

namespace screens {

class MaxiPickerClimateChartView : public QWidget {
    Q_OBJECT
public:
    // Reads "climateDataType" now and the units at every setMeasures.
    MaxiPickerClimateChartView(const QRect& frame, const platform::UserDefaults& defaults,
                               StringLookup strings, QWidget* parent = nullptr,
                               QLocale locale = QLocale());

    QChart* tempGraph() const { return tempGraph_; }
    QChart* precSunGraph() const { return precSunGraph_; }
    const std::vector<HVClimateMonth>& measures() const { return model_.measures(); }
    // No months keep the ones shown. Months and units as shown already change nothing.
    void setMeasures(std::span<const HVClimateMonth> measures);

    const ClimateChartModel& model() const { return model_; }
    const ChartDecorations& decorations() const { return overlay_->decorations(); }
    // How often the charts were reloaded (each change of months or units).
    int reloadCount() const { return reloadCount_; }

private:
    void createWithFrame(const QRectF& frame);
    QChart* createGraph(const QRectF& frame, const QRectF& plotArea, QChartView** host);
    void createTempGraphWithFrame(const QRectF& frame);
    void createPrecSunGraphWithFrame(const QRectF& frame);
    void createTempAxes();
    void createPrecSunAxes();
    void reloadData();
    void reloadCurve(const char* plot);
    ClimateChartUnits currentUnits() const;

    const platform::UserDefaults& defaults_;
    StringLookup strings_;
    ClimateChartModel model_;
    ClimateChartFrames frames_;

    QChartView* tempHost_ = nullptr;
    QChartView* precSunHost_ = nullptr;
    QChart* tempGraph_ = nullptr;
    QChart* precSunGraph_ = nullptr;
    QValueAxis* tempX_ = nullptr;
    QValueAxis* tempY_ = nullptr;
    QValueAxis* precX_ = nullptr;
    QValueAxis* precBarX_ = nullptr;
    QValueAxis* precY_ = nullptr;
    // A curve is cut where a month has no value: each plot draws as one or more pieces.
    std::vector<std::vector<QSplineSeries*>> curvePieces_;
    QStackedBarSeries* bars_ = nullptr;
    QBarSet* barBases_ = nullptr;
    QBarSet* barValues_ = nullptr;
    ClimateChartOverlay* overlay_ = nullptr;
    int reloadCount_ = 0;
};

}  // namespace screens
