#pragma once
// The point weather panel in the climate view: the monthly climate of the point as a chart
// (MaxiPickerClimateChartView), made on the first data with its container's bounds and handed
// the point's months on every frame.
#include <QLocale>

#include "screens/pointpanel/MaxiPickerViewController.h"

namespace screens {

class MaxiPickerClimateChartView;

class ClimateMaxiPickerViewController : public MaxiPickerViewController {
    Q_OBJECT
public:
    explicit ClimateMaxiPickerViewController(Environment environment, QWidget* parent = nullptr,
                                             QLocale locale = QLocale());

    QWidget* chartViewContainer() const { return chartViewContainer_; }
    // Null before the first data.
    MaxiPickerClimateChartView* chartView() const { return chart_; }

    // Takes the climate series; other data change nothing.
    void setData(const app::MaxiPickerData& data) override;

private:
    QLocale locale_;
    MaxiPickerClimateChartView* chart_ = nullptr;
};

}  // namespace screens
