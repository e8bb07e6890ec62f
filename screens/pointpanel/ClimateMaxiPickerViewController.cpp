#include "screens/pointpanel/ClimateMaxiPickerViewController.h"

#include <QLayout>

#include "platform/UserDefaults.h"
#include "screens/chart/MaxiPickerClimateChartView.h"

namespace screens {

ClimateMaxiPickerViewController::ClimateMaxiPickerViewController(Environment environment,
                                                                 QWidget* parent, QLocale locale)
    : MaxiPickerViewController(std::move(environment), Kind::Climate, parent),
      locale_(std::move(locale)) {}

void ClimateMaxiPickerViewController::setData(const app::MaxiPickerData& data) {
    const auto* series = std::get_if<HVClimateSeries>(&data);
    if (!series) return;
    if (!chart_) {
        // The container has its size once the panel is laid out.
        if (layout()) layout()->activate();
        chart_ = new MaxiPickerClimateChartView(chartViewContainer_->rect(), defaults(),
                                                env_.strings, nullptr, locale_);
    }
    if (!chart_->parentWidget()) {
        chart_->setParent(chartViewContainer_);
        chart_->show();
    }
    chart_->setMeasures(series->measures);
}

}  // namespace screens
