/*
 * Adds a date scale and optional month snapping to the scrubbing slider. The scale is a child
 * widget that stores the dates and computes its layout afresh on each paint, measuring text with
 * the font it draws in. HVSlider passes dates to it and, on every resize, fits it around the
 * slider proper. Snapping applies to presses through the conversion override and to the end of a
 * drag through touchesEnded(); the steps between are left unsnapped.
 */
#include "app/slider/HVSlider.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace app {

// MARK: HVSliderAnnotations

HVSliderAnnotations::HVSliderAnnotations(QWidget* parent) : QWidget(parent) {
    // A backdrop only: the slider under it takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no background of its own, the scale lets the track and thumb painted by its parent show
    // through.
    setAttribute(Qt::WA_NoSystemBackground);
    font_.setPixelSize(10);
}

// The tolerance is measured from the stored date, not from the last one offered, so small steps
// still add up. With 0 stored, 30 and 60 are dropped and 61 is stored, becoming the new reference.
bool HVSliderAnnotations::storeDate(std::optional<double>& stored, double date) {
    if (stored && std::abs(date - *stored) <= kRedrawToleranceSeconds) return false;
    stored = date;
    ++redrawRequests_;
    update();
    return true;
}

void HVSliderAnnotations::setStartDate(double date) { storeDate(startDate_, date); }

void HVSliderAnnotations::setEndDate(double date) { storeDate(endDate_, date); }

void HVSliderAnnotations::setOffset(float offset) {
    if (offset == offset_) return;
    offset_ = offset;
    update();
}

void HVSliderAnnotations::setFormats(const SliderScaleFormats& formats) {
    formats_ = formats;
    update();
}

SliderScale HVSliderAnnotations::scale() const {
    if (!startDate_ || !endDate_) return {};
    const QFontMetricsF metrics(font_);
    return layoutSliderScale(*startDate_, *endDate_, width(), height(), offset_, formats_,
                             [&metrics](const QString& text) {
                                 return QSizeF(metrics.horizontalAdvance(text), metrics.height());
                             });
}

double HVSliderAnnotations::labelHeight() const { return QFontMetricsF(font_).height(); }

void HVSliderAnnotations::paintEvent(QPaintEvent*) {
    const SliderScale layout = scale();
    if (layout.kind == SliderScale::Kind::None) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    painter.setFont(font_);
    for (const SliderScaleLine& line : layout.lines)
        painter.drawLine(QPointF(line.x1, line.y1), QPointF(line.x2, line.y2));
    const QFontMetricsF metrics(font_);
    // A label's y is its top edge, while drawText() expects the baseline, hence the added ascent.
    for (const SliderScaleLabel& label : layout.labels)
        painter.drawText(QPointF(label.x, label.y + metrics.ascent()), label.text);
}

// MARK: HVSlider

HVSlider::HVSlider(QWidget* parent)
    : HVScrubSlider(Orientation::Horizontal, kMarginX, kMarginY, parent) {
    doInit();
}

// The scale must exist before layoutSubviews(), which positions it.
void HVSlider::doInit() {
    annotationsView_ = new HVSliderAnnotations(this);
    annotationsView_->lower();
    setMouseTracking(false);
    layoutSubviews();
}

// Each end is held to the tolerance separately, so one may change while the other keeps its stored
// date.
void HVSlider::setStartDate(double start, double end) {
    annotationsView_->setStartDate(start);
    annotationsView_->setEndDate(end);
}

// Twelve months have eleven steps between them: 0.5 * 11 = 5.5 rounds up to 6, giving 6/11, about
// 0.545.
float HVSlider::nearestMonth(float value) { return std::round(value * 11.0f) / 11.0f; }

float HVSlider::valueForTouch(float x, float halfThumb, float trackWidth, float minimum,
                              float maximum, bool jumpToNearestMonth) {
    return HVScrubSlider::valueForTouch(x, halfThumb, trackWidth, minimum, maximum,
                                        jumpToNearestMonth ? &nearestMonth : nullptr);
}

float HVSlider::convertTouchXPositionToValue(float x) const {
    const float half = thumbWidth() > 0.0f ? thumbWidth() / 2.0f : 15.0f;
    return valueForTouch(x, half, trackLength(), minimumValue(), maximumValue(),
                         jumpToNearestMonth_);
}

QSize HVSlider::sizeHint() const {
    // The labels lie at the top and the bottom of the scale, which spans the widget; the thumb
    // is centred between them.
    const double labels = 2.0 * (annotationsView_->labelHeight() + 1.0);
    // Labels 12 points high give 2 * 13 + 28 = 54 points; smaller ones never bring the height
    // below 44.
    return QSize(480, std::max(44, int(std::ceil(labels + thumbWidth()))));
}

void HVSlider::layoutSubviews() {
    // The scale reaches 10 points past the slider proper on either side and 1 point above and
    // below it; the track's ends lie half a thumb plus those 10 points in.
    annotationsView_->setOffset(thumbWidth() > 0.0f ? thumbWidth() / 2.0f + kMarginX : 25.0f);
    const QRectF slider = sliderBounds();
    annotationsView_->setGeometry(QRectF(slider.x() - kMarginX, slider.y() - kMarginY,
                                         slider.width() + 2 * kMarginX,
                                         slider.height() + 2 * kMarginY)
                                      .toRect());
}

void HVSlider::resizeEvent(QResizeEvent*) { layoutSubviews(); }

void HVSlider::touchesEnded() {
    // A drag can end between months; this animates the thumb to the nearest one and emits
    // valueChanged only if the value differs.
    if (jumpToNearestMonth_) setUserValue(nearestMonth(value()), true);
}

}  // namespace app
