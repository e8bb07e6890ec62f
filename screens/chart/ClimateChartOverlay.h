#pragma once
// Paints the climate chart's axis labels, tick marks and legends over its two graphs, from the
// decorations the chart layout computed. Qt Charts places axis labels only outside the plot
// area at its own distance, cannot set a tick length or hang labels between ticks, and draws
// a legend of its own series; these parts are painted here instead.
#include <QFont>
#include <QWidget>

#include "screens/chart/ClimateChartLayout.h"

namespace screens {

class ClimateChartOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ClimateChartOverlay(QWidget* parent = nullptr);

    void setDecorations(ChartDecorations decorations);
    const ChartDecorations& decorations() const { return decorations_; }

    static QFont font(ChartTextStyle style);
    // The measure that matches the painting.
    static QSizeF measure(const QString& text, ChartTextStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartDecorations decorations_;
};

}  // namespace screens
