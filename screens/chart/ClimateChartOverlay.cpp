/*
 * Draws a prepared set of tick lines and text pieces on a see-through widget that lies over the
 * charts and lets mouse events pass. Measuring and painting take their fonts from the same
 * function, so rectangles computed beforehand with measure() fit the text painted later.
 */
#include "screens/chart/ClimateChartOverlay.h"

#include <QFontMetricsF>
#include <QPainter>

namespace screens {

ClimateChartOverlay::ClimateChartOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ClimateChartOverlay::setDecorations(ChartDecorations decorations) {
    decorations_ = std::move(decorations);
    update();
}

QFont ClimateChartOverlay::font(ChartTextStyle style) {
    QFont font = style == ChartTextStyle::Axis ? QFont(QStringLiteral("Helvetica")) : QFont();
    font.setPixelSize(9);
    return font;
}

QSizeF ClimateChartOverlay::measure(const QString& text, ChartTextStyle style) {
    const QFontMetricsF metrics(font(style));
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void ClimateChartOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1), 1.0));
    for (const ChartLine& line : decorations_.ticks) painter.drawLine(line.from, line.to);
    for (const ChartText& text : decorations_.texts) {
        painter.setFont(font(text.style));
        painter.setPen(text.color);
        // Drawing text at a point takes that point as the baseline, so the font's ascent is added
        // to the rectangle's top edge; without it the text would sit above its rectangle.
        painter.drawText(
            QPointF(text.rect.x(), text.rect.y() + QFontMetricsF(painter.font()).ascent()),
            text.text);
    }
}

}  // namespace screens
