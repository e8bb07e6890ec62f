#include "screens/slider/HVSliderNumeric.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/slider/HVSlider.h"
#include "model/DataStore.h"
#include "platform/UserDefaults.h"
#include "screens/slider/NumericScale.h"

namespace screens {

// MARK: HVSliderNumericAnnotations

HVSliderNumericAnnotations::HVSliderNumericAnnotations(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    font_.setPixelSize(10);
}

void HVSliderNumericAnnotations::setMin(float value) {
    min_ = value;
    update();
}

void HVSliderNumericAnnotations::setMax(float value) {
    max_ = value;
    update();
}

void HVSliderNumericAnnotations::setOffset(float value) {
    if (value == offset_) return;
    offset_ = value;
    update();
}

double HVSliderNumericAnnotations::labelRoom() const {
    return QFontMetricsF(font_).horizontalAdvance(numericScaleText(max_)) + 1.0;
}

void HVSliderNumericAnnotations::paintEvent(QPaintEvent*) {
    const std::vector<NumericScaleTick> ticks = numericScaleTicks(min_, max_, height(), offset_);
    if (ticks.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    painter.setFont(font_);
    const QFontMetricsF metrics(font_);
    // The track runs up the middle; ticks reach from it to the numbers at the right edge, which
    // stand upright, centred on their tick.
    const double room = std::round(labelRoom());
    const double tickEnd = width() - room - 1.0;
    const double centre = width() / 2.0;
    for (const NumericScaleTick& tick : ticks) {
        const double y = height() - tick.position;
        painter.drawLine(QPointF(centre, y), QPointF(tickEnd, y));
        if (!tick.labelled) continue;
        const double top = std::round(y) - std::round(metrics.height() / 2.0);
        painter.drawText(QPointF(width() - room, top + metrics.ascent()),
                         numericScaleText(tick.value));
    }
}

// MARK: HVSliderNumeric

namespace {

// The thumb: a white disc with a faint edge.
class NumericThumb : public QWidget {
public:
    explicit NumericThumb(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(int(HVSliderNumeric::kThumbWidth) + 2, int(HVSliderNumeric::kThumbWidth) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
        painter.setBrush(Qt::white);
        const double half = HVSliderNumeric::kThumbWidth / 2.0;
        painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), half, half);
    }
};

}  // namespace

HVSliderNumeric::HVSliderNumeric(platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    doInit();
}

void HVSliderNumeric::doInit() {
    annotationsView_ = new HVSliderNumericAnnotations(this);
    thumb_ = new NumericThumb(this);
    thumb_->raise();
    thumbAnimation_.setDuration(200);
    QObject::connect(&thumbAnimation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& shown) {
                         shownValue_ = shown.toFloat();
                         placeThumb();
                     });
    layoutSubviews();
}

void HVSliderNumeric::setMinimum(float minMeters, float maxMeters) {
    const auto unit = unsigned(defaults_.integerForKey(model::defaultskeys::kAltitude));
    const HeightRange range = heightRangeInUnit(minMeters, maxMeters, unit);
    annotationsView_->setMin(float(range.min));
    annotationsView_->setMax(float(range.max));
}

void HVSliderNumeric::setRange(float minimum, float maximum) {
    minimumValue_ = minimum;
    maximumValue_ = std::max(minimum, maximum);
    setValue(value_);
}

float HVSliderNumeric::clampValue(float value) const {
    if (!(value >= minimumValue_)) return minimumValue_;  // also NaN
    return std::min(value, maximumValue_);
}

void HVSliderNumeric::setValue(float value, bool animated) {
    value_ = clampValue(value);
    thumbAnimation_.stop();
    if (animated && isVisible()) {
        thumbAnimation_.setStartValue(shownValue_);
        thumbAnimation_.setEndValue(value_);
        thumbAnimation_.start();
    } else {
        shownValue_ = value_;
        placeThumb();
    }
}

void HVSliderNumeric::setUserValue(float value, bool animated) {
    const float before = value_;
    setValue(value, animated);
    if (value_ != before) emit valueChanged(value_);
}

float HVSliderNumeric::convertTouchXPositionToValue(float x) const {
    const float half = thumbWidth() > 0.0f ? thumbWidth() / 2.0f : 15.0f;
    return app::HVSlider::valueForTouch(x, half, trackLength(), minimumValue_, maximumValue_,
                                        false);
}

QRectF HVSliderNumeric::sliderBounds() const {
    return QRectF(kAcrossMargin, kAlongMargin, std::max(0, width() - 2 * kAcrossMargin),
                  std::max(0, height() - 2 * kAlongMargin));
}

float HVSliderNumeric::trackPositionOf(QPointF point) const {
    return float(sliderBounds().bottom() - point.y());
}

void HVSliderNumeric::layoutSubviews() {
    // The scale is the whole widget; its first tick lies where the thumb's centre is at the
    // minimum: half a thumb plus the margin in from the bottom.
    annotationsView_->setOffset(thumbWidth() > 0.0f ? thumbWidth() / 2.0f + kAlongMargin : 25.0f);
    annotationsView_->setGeometry(rect());
    placeThumb();
}

void HVSliderNumeric::placeThumb() {
    const QRectF slider = sliderBounds();
    const double half = thumbWidth() / 2.0;
    const double travel = std::max(0.0, slider.height() - 2.0 * half);
    const float range = maximumValue_ - minimumValue_;
    const double fraction = range > 0.0f ? (shownValue_ - minimumValue_) / range : 0.0;
    const QPointF centre(slider.center().x(), slider.bottom() - half - fraction * travel);
    thumb_->move((centre - QPointF(thumb_->width() / 2.0, thumb_->height() / 2.0)).toPoint());
    update();
}

void HVSliderNumeric::resizeEvent(QResizeEvent*) { layoutSubviews(); }

void HVSliderNumeric::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF slider = sliderBounds();
    constexpr double kTrackWidth = 3.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);  // both parts of the track are white
    painter.drawRoundedRect(
        QRectF(slider.center().x() - kTrackWidth / 2, slider.top(), kTrackWidth, slider.height()),
        1.5, 1.5);
}

void HVSliderNumeric::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The thumb jumps to the press, then the drag scrubs from there.
    const float v = convertTouchXPositionToValue(trackPositionOf(event->position()));
    if (v != value_) setUserValue(v, true);
    tracking_ = true;
    lastPosition_ = trackPositionOf(event->position());
}

void HVSliderNumeric::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const QRectF slider = sliderBounds();
    const double x = event->position().x();
    // The distance beside the slider proper sets the scrubbing speed.
    float distance = 0.0f;
    if (x < slider.left()) distance = float(slider.left() - x);
    if (x > slider.right()) distance = float(x - slider.right());
    const float position = trackPositionOf(event->position());
    const float delta = position - lastPosition_;
    lastPosition_ = position;
    const float travel = trackLength() - thumbWidth();
    if (travel <= 0.0f) return;
    const float dv = delta * app::HVSlider::scrubbingSpeedForDistance(distance) *
                     (maximumValue_ - minimumValue_) / travel;
    setUserValue(value_ + dv, false);
}

void HVSliderNumeric::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) tracking_ = false;
}

}  // namespace screens
