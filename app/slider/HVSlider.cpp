#include "app/slider/HVSlider.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace app {

// MARK: HVSliderAnnotations

HVSliderAnnotations::HVSliderAnnotations(QWidget* parent) : QWidget(parent) {
    // A backdrop only: the slider under it takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    font_.setPixelSize(10);
}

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
    for (const SliderScaleLabel& label : layout.labels)
        painter.drawText(QPointF(label.x, label.y + metrics.ascent()), label.text);
}

// MARK: HVSlider

HVSlider::HVSlider(QWidget* parent) : QWidget(parent) { doInit(); }

void HVSlider::doInit() {
    annotationsView_ = new HVSliderAnnotations(this);
    annotationsView_->lower();
    thumbAnimation_.setDuration(200);
    QObject::connect(&thumbAnimation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& shown) {
                         shownValue_ = shown.toFloat();
                         update();
                     });
    setMouseTracking(false);
    layoutSubviews();
}

void HVSlider::setRange(float minimum, float maximum) {
    minimumValue_ = minimum;
    maximumValue_ = std::max(minimum, maximum);
    setValue(value_);
}

float HVSlider::clampValue(float value) const {
    if (!(value >= minimumValue_)) return minimumValue_;  // also NaN
    return std::min(value, maximumValue_);
}

void HVSlider::setValue(float value, bool animated) {
    value_ = clampValue(value);
    thumbAnimation_.stop();
    if (animated && isVisible()) {
        thumbAnimation_.setStartValue(shownValue_);
        thumbAnimation_.setEndValue(value_);
        thumbAnimation_.start();
    } else {
        shownValue_ = value_;
        update();
    }
}

void HVSlider::setUserValue(float value, bool animated) {
    const float before = value_;
    setValue(value, animated);
    if (value_ != before) emit valueChanged(value_);
}

void HVSlider::setStartDate(double start, double end) {
    annotationsView_->setStartDate(start);
    annotationsView_->setEndDate(end);
}

float HVSlider::nearestMonth(float value) { return std::round(value * 11.0f) / 11.0f; }

float HVSlider::valueForTouch(float x, float halfThumb, float trackWidth, float minimum,
                              float maximum, bool jumpToNearestMonth) {
    if (maximum == 0.0f) return 0.0f;
    // A track no wider than the thumb has no travel: every touch means the start.
    const float travel = trackWidth - 2.0f * halfThumb;
    float v = travel > 0.0f ? maximum * (x - halfThumb) / travel : minimum;
    if (jumpToNearestMonth) v = nearestMonth(v);
    return std::clamp(v, minimum, maximum);
}

float HVSlider::convertTouchXPositionToValue(float x) const {
    const float half = thumbWidth() > 0.0f ? thumbWidth() / 2.0f : 15.0f;
    const float track =
        float(trackRectForBounds(QRectF(QPointF(0, 0), sliderBounds().size())).width());
    return valueForTouch(x, half, track, minimumValue_, maximumValue_, jumpToNearestMonth_);
}

float HVSlider::scrubbingSpeedForDistance(float distance) {
    // The farther from the track, the finer: full speed within 50 points, then half, a quarter
    // and a tenth.
    distance = std::abs(distance);
    if (distance < 50.0f) return 1.0f;
    if (distance < 150.0f) return 0.5f;
    if (distance < 225.0f) return 0.25f;
    return 0.1f;
}

QRectF HVSlider::sliderBounds() const {
    return QRectF(kMarginX, kMarginY, std::max(0, width() - 2 * kMarginX),
                  std::max(0, height() - 2 * kMarginY));
}

QRectF HVSlider::trackRectForBounds(const QRectF& bounds) const {
    constexpr double kTrackHeight = 3.0;
    return QRectF(bounds.x(), bounds.center().y() - kTrackHeight / 2, bounds.width(), kTrackHeight);
}

QSize HVSlider::sizeHint() const { return QSize(480, 44); }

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

void HVSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF slider = sliderBounds();
    const QRectF track = trackRectForBounds(slider);
    const float half = thumbWidth() / 2.0f;
    const double travel = std::max(0.0, track.width() - 2.0 * half);
    const float range = maximumValue_ - minimumValue_;
    const double fraction = range > 0.0f ? (shownValue_ - minimumValue_) / range : 0.0;
    const double centre = track.x() + half + fraction * travel;

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawRoundedRect(track, 1.5, 1.5);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(track.x(), track.y(), centre - track.x(), track.height()), 1.5,
                            1.5);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    painter.drawEllipse(QPointF(centre, slider.center().y()), half, half);
}

void HVSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const float x = float(event->position().x()) - kMarginX;
    const float v = convertTouchXPositionToValue(x);
    if (v != value_) setUserValue(v, true);
    tracking_ = true;
    lastTouchX_ = float(event->position().x());
    emit touchDown();
}

void HVSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const QRectF slider = sliderBounds();
    const float x = float(event->position().x());
    const float y = float(event->position().y());
    // Distance above or below the slider proper; inside it, 0.
    float distance = 0.0f;
    if (y < slider.top()) distance = float(slider.top()) - y;
    if (y > slider.bottom()) distance = y - float(slider.bottom());
    const float travel =
        float(trackRectForBounds(QRectF(QPointF(0, 0), slider.size())).width()) - thumbWidth();
    const float dx = x - lastTouchX_;
    lastTouchX_ = x;
    if (travel <= 0.0f) return;
    const float dv =
        dx * scrubbingSpeedForDistance(distance) * (maximumValue_ - minimumValue_) / travel;
    setUserValue(value_ + dv, false);
}

void HVSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) return;
    touchesEnded();
}

void HVSlider::touchesEnded() {
    tracking_ = false;
    if (jumpToNearestMonth_) setUserValue(nearestMonth(value_), true);
    emit touchUp();
}

}  // namespace app
