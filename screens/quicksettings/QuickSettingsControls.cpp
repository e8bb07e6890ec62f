/*
 * Two controls that keep the program's changes apart from the user's or paint their own look.
 * FloatSlider runs a whole-number QSlider underneath and maps its position to a float, with
 * setting_ telling the two kinds of move apart. ToggleSwitch leaves its state to QAbstractButton
 * and paints it.
 */
#include "screens/quicksettings/QuickSettingsControls.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace screens {

// MARK: slider

FloatSlider::FloatSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    QSlider::setRange(0, kSteps);
    setSingleStep(kSteps / 100);
    setPageStep(kSteps / 10);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        // Set while setValue moves the knob; without it the rounded position would overwrite the
        // exact value and be reported.
        if (setting_) return;
        value_ = minimum_ + (maximum_ - minimum_) * float(position) / float(kSteps);
        emit valueChangedByUser(value_);
    });
}

// Clamps the current value into the new range: 0.8 becomes 0.5 when the range shrinks to 0 to 0.5.
void FloatSlider::setRange(float minimum, float maximum) {
    const float shown = value();
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    setValue(shown);
}

void FloatSlider::setValue(float value) {
    const float span = maximum_ - minimum_;
    value_ = std::clamp(value, minimum_, maximum_);
    // An empty range would divide by zero, so the knob goes to the start.
    const float t = span > 0.0f ? (value_ - minimum_) / span : 0.0f;
    setting_ = true;
    QSlider::setValue(int(std::lround(t * kSteps)));
    setting_ = false;
}

// MARK: switch

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::setOnTintColor(const QColor& color) {
    onTint_ = color;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(isChecked() ? onTint_ : QColor(229, 229, 234));
    painter.drawRoundedRect(track, radius, radius);
    // At 51 by 31 the track is 49 by 29 and the knob 25, with its left side at 3 when off and 23
    // when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

}  // namespace screens
