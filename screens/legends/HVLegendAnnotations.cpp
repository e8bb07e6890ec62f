/*
 * Paints a legend's scale over and below its colour strip. The setters only store a value and ask
 * for a repaint; each paint computes the whole layout again through scale(), so the setters may be
 * called in any order and no stale layout can remain.
 */
#include "screens/legends/HVLegendAnnotations.h"

#include <QFontMetricsF>
#include <QPainter>

namespace screens {

HVLegendAnnotations::HVLegendAnnotations(const QRectF& frame, int, LegendUnits units,
                                         StringLookup strings, QWidget* parent)
    : QWidget(parent), units_(units), strings_(std::move(strings)) {
    // With a strip 24 high the view is 44 high and starts 2 lower. Ticks start at half its height,
    // 22, which is 24 in the parent: exactly the strip's lower edge. Another strip height would
    // break this match.
    setGeometry(QRectF(frame.x(), frame.y() + 2, frame.width() + kMarginRight, frame.height() + 20)
                    .toRect());
    // The view overlaps the strip, so clicks pass through it and no background may hide the
    // colours.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void HVLegendAnnotations::setStartValue(float value) {
    startValue_ = value;
    update();
}

void HVLegendAnnotations::setEndValue(float value) {
    endValue_ = value;
    update();
}

void HVLegendAnnotations::setLit(int lit) {
    lit_ = lit;
    update();
}

// The range is ignored: the step depends on the legend type and unit alone.
float HVLegendAnnotations::getDeltaPerTickForUnit(int unit, float, float) const {
    return legendDeltaPerTick(lit_, unit);
}

QString HVLegendAnnotations::getFormattedValueAt(float value, int unit) const {
    return legendFormattedValue(lit_, value, unit);
}

// Used for both measuring and drawing; if the two differed, the gaps worked out by the layout
// would be wrong.
QFont HVLegendAnnotations::scaleFont() {
    QFont font;
    font.setPixelSize(10);
    return font;
}

LegendScaleLayout HVLegendAnnotations::scale() const {
    const QFontMetricsF metrics(scaleFont());
    LegendScaleInput input;
    input.width = width();
    input.height = height();
    input.startValue = startValue_;
    input.endValue = endValue_;
    input.lit = lit_;
    // The unit depends on lit_, and the unit text in turn on that unit, hence this order.
    input.unit = legendUnitForLIT(lit_, units_);
    input.unitText = legendUnitText(lit_, input.unit, strings_);
    input.marginRight = kMarginRight;
    return layoutLegendScale(input, [&](const QString& text) {
        return QSizeF(metrics.horizontalAdvance(text), metrics.height());
    });
}

void HVLegendAnnotations::paintEvent(QPaintEvent*) {
    const LegendScaleLayout layout = scale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setFont(scaleFont());
    for (const LegendTick& tick : layout.ticks)
        painter.drawLine(QPointF(tick.x, tick.y1), QPointF(tick.x, tick.y2));
    // The layout gives top left corners but drawText() takes a baseline, so the ascent is added.
    const qreal ascent = QFontMetricsF(scaleFont()).ascent();
    for (const LegendLabel& label : layout.labels)
        painter.drawText(QPointF(label.rect.x(), label.rect.y() + ascent), label.text);
    painter.drawText(QPointF(layout.unit.rect.x(), layout.unit.rect.y() + ascent),
                     layout.unit.text);
}

}  // namespace screens
