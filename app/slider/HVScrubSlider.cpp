/*
 * Turns presses and drags into a value within a range and paints the track and thumb for it. Two
 * values are kept: value_ is the logical one and changes at once, while shownValue_ is what is
 * drawn and may trail behind it during an animation. A press converts the pointer's position to a
 * value outright; a drag then adds small steps to the current value. Both go through
 * setUserValue(), which signals the change, whereas setValue() and setRange() move the thumb
 * silently. Positions along the track are reduced to one coordinate first, so the value arithmetic
 * is the same for both orientations.
 */
#include "app/slider/HVScrubSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace app {

HVScrubSlider::HVScrubSlider(Orientation orientation, int alongMargin, int acrossMargin,
                             QWidget* parent)
    : QWidget(parent),
      orientation_(orientation),
      alongMargin_(alongMargin),
      acrossMargin_(acrossMargin) {
    thumbAnimation_.setDuration(200);
    // Each animation step moves only the drawn value; value_ already holds the target.
    QObject::connect(&thumbAnimation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& shown) {
                         shownValue_ = shown.toFloat();
                         shownValueChanged();
                     });
}

// A maximum below the minimum is raised to it, so (5, 3) becomes the single value 5. Setting the
// value again pulls it into the new range and ends a running animation.
void HVScrubSlider::setRange(float minimum, float maximum) {
    minimumValue_ = minimum;
    maximumValue_ = std::max(minimum, maximum);
    setValue(value_);
}

float HVScrubSlider::clampValue(float value) const {
    if (!(value >= minimumValue_)) return minimumValue_;  // also NaN
    return std::min(value, maximumValue_);
}

void HVScrubSlider::setValue(float value, bool animated) {
    value_ = clampValue(value);
    // A running animation has to stop first, or its next step would overwrite the drawn value set
    // below. A new one starts from shownValue_, so an interrupted thumb continues from where it is
    // seen. A hidden widget skips the animation.
    thumbAnimation_.stop();
    if (animated && isVisible()) {
        thumbAnimation_.setStartValue(shownValue_);
        thumbAnimation_.setEndValue(value_);
        thumbAnimation_.start();
    } else {
        shownValue_ = value_;
        shownValueChanged();
    }
}

void HVScrubSlider::setUserValue(float value, bool animated) {
    const float before = value_;
    setValue(value, animated);
    // The comparison is made after clamping, so dragging on past an end of the range emits
    // nothing.
    if (value_ != before) emit valueChanged(value_);
}

void HVScrubSlider::setTrackTints(QColor minimum, QColor maximum) {
    minimumTint_ = minimum;
    maximumTint_ = maximum;
    update();
}

// The thumb's centre can travel only the track less one thumb width. With a half thumb of 14, a
// track of 228 and a range of 0 to 1, the travel is 200: x = 114 gives 100 / 200 = 0.5, and x = 5
// gives a negative value that is clamped to 0. Clamping comes after snapping, so a snap function
// cannot leave the range.
float HVScrubSlider::valueForTouch(float x, float halfThumb, float trackWidth, float minimum,
                                   float maximum, float (*snap)(float)) {
    if (maximum == 0.0f) return 0.0f;
    // A track no longer than the thumb has no travel: every touch means the start.
    const float travel = trackWidth - 2.0f * halfThumb;
    float v = travel > 0.0f ? maximum * (x - halfThumb) / travel : minimum;
    if (snap) v = snap(v);
    return std::clamp(v, minimum, maximum);
}

float HVScrubSlider::convertTouchXPositionToValue(float x) const {
    const float half = thumbWidth() > 0.0f ? thumbWidth() / 2.0f : 15.0f;
    return valueForTouch(x, half, trackLength(), minimumValue_, maximumValue_);
}

float HVScrubSlider::scrubbingSpeedForDistance(float distance) {
    // The farther from the track, the finer: full speed within 50 points, then half, a quarter
    // and a tenth.
    distance = std::abs(distance);
    // The limits are exclusive: a distance of exactly 50 already gives half speed, 150 a quarter
    // and 225 a tenth.
    if (distance < 50.0f) return 1.0f;
    if (distance < 150.0f) return 0.5f;
    if (distance < 225.0f) return 0.25f;
    return 0.1f;
}

QRectF HVScrubSlider::sliderBounds() const {
    const bool horizontal = orientation_ == Orientation::Horizontal;
    const int dx = horizontal ? alongMargin_ : acrossMargin_;
    const int dy = horizontal ? acrossMargin_ : alongMargin_;
    // A widget smaller than its margins gets an empty slider rather than a negative size.
    return QRectF(dx, dy, std::max(0, width() - 2 * dx), std::max(0, height() - 2 * dy));
}

QRectF HVScrubSlider::trackRectForBounds(const QRectF& bounds) const {
    constexpr double kTrackWidth = 3.0;
    if (orientation_ == Orientation::Horizontal)
        return QRectF(bounds.x(), bounds.center().y() - kTrackWidth / 2, bounds.width(),
                      kTrackWidth);
    return QRectF(bounds.center().x() - kTrackWidth / 2, bounds.y(), kTrackWidth, bounds.height());
}

float HVScrubSlider::trackLength() const {
    const QRectF track = trackRectForBounds(QRectF(QPointF(0, 0), sliderBounds().size()));
    return float(orientation_ == Orientation::Horizontal ? track.width() : track.height());
}

float HVScrubSlider::trackPositionOf(QPointF point) const {
    const QRectF slider = sliderBounds();
    // Widget y grows downwards, so a vertical position is measured up from the bottom edge.
    return float(orientation_ == Orientation::Horizontal ? point.x() - slider.left()
                                                         : slider.bottom() - point.y());
}

// Places the drawn value, not the logical one, on the thumb's travel. On a track of 228 with a
// range of 0 to 1, a value of 0.25 lies 14 + 0.25 * 200 = 64 points from the start. An empty range
// puts the thumb at the start instead of dividing by zero.
QPointF HVScrubSlider::thumbCentre() const {
    const QRectF track = trackRectForBounds(sliderBounds());
    const double half = thumbWidth() / 2.0;
    const float range = maximumValue_ - minimumValue_;
    const double fraction = range > 0.0f ? (shownValue_ - minimumValue_) / range : 0.0;
    if (orientation_ == Orientation::Horizontal) {
        const double travel = std::max(0.0, track.width() - 2.0 * half);
        return {track.x() + half + fraction * travel, sliderBounds().center().y()};
    }
    const double travel = std::max(0.0, track.height() - 2.0 * half);
    return {sliderBounds().center().x(), track.bottom() - half - fraction * travel};
}

void HVScrubSlider::paintTrack(QPainter& painter) const {
    const QRectF track = trackRectForBounds(sliderBounds());
    const QPointF thumb = thumbCentre();
    painter.setPen(Qt::NoPen);
    // The whole track is painted first, then the part up to the thumb's centre over it; the thumb
    // later hides the joint.
    painter.setBrush(maximumTint_);
    painter.drawRoundedRect(track, 1.5, 1.5);
    painter.setBrush(minimumTint_);
    if (orientation_ == Orientation::Horizontal)
        painter.drawRoundedRect(QRectF(track.x(), track.y(), thumb.x() - track.x(), track.height()),
                                1.5, 1.5);
    else
        painter.drawRoundedRect(
            QRectF(track.x(), thumb.y(), track.width(), track.bottom() - thumb.y()), 1.5, 1.5);
}

void HVScrubSlider::paintThumb(QPainter& painter, QPointF centre) {
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    const double half = kThumbWidth / 2.0;
    painter.drawEllipse(centre, half, half);
}

void HVScrubSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter);
    paintThumb(painter, thumbCentre());
}

void HVScrubSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const float position = trackPositionOf(event->position());
    const float v = convertTouchXPositionToValue(position);
    // The conversion is virtual, so a subclass's snapping applies to presses. Any valueChanged is
    // emitted before touchDown.
    if (v != value_) setUserValue(v, true);
    tracking_ = true;
    lastPosition_ = position;
    emit touchDown();
}

void HVScrubSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const QRectF slider = sliderBounds();
    const bool horizontal = orientation_ == Orientation::Horizontal;
    // The distance across the slider proper sets the speed; inside it, 0.
    const double across = horizontal ? event->position().y() : event->position().x();
    const double low = horizontal ? slider.top() : slider.left();
    const double high = horizontal ? slider.bottom() : slider.right();
    float distance = 0.0f;
    if (across < low) distance = float(low - across);
    if (across > high) distance = float(across - high);
    const float position = trackPositionOf(event->position());
    const float delta = position - lastPosition_;
    // Stored before the early return below, so movement made while there is no travel is not added
    // to a later step.
    lastPosition_ = position;
    const float travel = trackLength() - thumbWidth();
    if (travel <= 0.0f) return;
    // With a travel of 200 and a range of 0 to 1, moving 20 points along the track while 60 points
    // off the slider adds 20 * 0.5 / 200 = 0.05. Steps are relative, so after fine scrubbing the
    // thumb does not jump back to the pointer.
    const float dv =
        delta * scrubbingSpeedForDistance(distance) * (maximumValue_ - minimumValue_) / travel;
    setUserValue(value_ + dv, false);
}

void HVScrubSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) return;
    tracking_ = false;
    // Runs before touchUp, so a value the subclass settles on here is already set and signalled
    // when listeners hear of the release.
    touchesEnded();
    emit touchUp();
}

}  // namespace app
