/*
 * Draws a vertical slider in three layers: the slider paints its track, a child widget over it
 * paints ticks and numbers, and a second child shows the thumb. Resizing goes through
 * layoutSubviews, which fits the scale to the widget and then places the thumb; a change of the
 * shown value only moves the thumb and repaints the track. The scale's range is set apart from the
 * slider's own, after conversion from metres to the user's altitude unit.
 */
#include "screens/slider/HVSliderNumeric.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "model/DataStore.h"
#include "platform/UserDefaults.h"
#include "screens/slider/NumericScale.h"

namespace screens {

// MARK: HVSliderNumericAnnotations

HVSliderNumericAnnotations::HVSliderNumericAnnotations(QWidget* parent) : QWidget(parent) {
    // The scale covers the whole slider, so mouse events have to pass through it to reach the
    // slider below.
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

// Called at every layout, so an unchanged offset returns early without asking for a repaint.
void HVSliderNumericAnnotations::setOffset(float value) {
    if (value == offset_) return;
    offset_ = value;
    update();
}

// Measures the text of the maximum only, so the room changes with setMax and not with setMin.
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
    // With a width of 80 and a room of 20, the ticks run from x 40 to 59 and the numbers start at
    // 60.
    const double tickEnd = width() - room - 1.0;
    const double centre = width() / 2.0;
    for (const NumericScaleTick& tick : ticks) {
        // Tick positions count up from the bottom while Qt's y grows downwards: at a height of
        // 220, position 25 lies at y 195.
        const double y = height() - tick.position;
        painter.drawLine(QPointF(centre, y), QPointF(tickEnd, y));
        if (!tick.labelled) continue;
        const double top = std::round(y) - std::round(metrics.height() / 2.0);
        // drawText takes the baseline, not the top of the text, hence the added ascent.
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
        // Two pixels more than the disc, one on each side, leave space for its smoothed edge.
        resize(int(HVSliderNumeric::kThumbWidth) + 2, int(HVSliderNumeric::kThumbWidth) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        app::HVScrubSlider::paintThumb(painter, QPointF(width() / 2.0, height() / 2.0));
    }
};

}  // namespace

HVSliderNumeric::HVSliderNumeric(platform::UserDefaults& defaults, QWidget* parent)
    : app::HVScrubSlider(Orientation::Vertical, kAlongMargin, kAcrossMargin, parent),
      defaults_(defaults) {
    doInit();
}

// Both children must exist before layoutSubviews, which sizes the scale and moves the thumb. The
// thumb is made last and raised so that it lies above the numbers.
void HVSliderNumeric::doInit() {
    annotationsView_ = new HVSliderNumericAnnotations(this);
    thumb_ = new NumericThumb(this);
    thumb_->raise();
    setTrackTints(Qt::white, Qt::white);
    layoutSubviews();
}

// The unit is read at the time of the call, so after a change of unit the scale follows only when
// this is called again.
void HVSliderNumeric::setMinimum(float minMeters, float maxMeters) {
    const auto unit = unsigned(defaults_.integerForKey(model::defaultskeys::kAltitude));
    const HeightRange range = heightRangeInUnit(minMeters, maxMeters, unit);
    annotationsView_->setMin(float(range.min));
    annotationsView_->setMax(float(range.max));
}

void HVSliderNumeric::layoutSubviews() {
    // The scale is the whole widget; its first tick lies where the thumb's centre is at the
    // minimum: half a thumb plus the margin in from the bottom.
    annotationsView_->setOffset(thumbWidth() > 0.0f ? thumbWidth() / 2.0f + kAlongMargin : 25.0f);
    annotationsView_->setGeometry(rect());
    // The thumb's place depends on the widget's size, so it is set again after each layout even
    // though the value is the same.
    shownValueChanged();
}

void HVSliderNumeric::shownValueChanged() {
    if (!thumb_) return;  // not made yet
    const QPointF centre = thumbCentre();
    // move() takes the top left corner, so half the thumb's size comes off the centre: a 32-pixel
    // thumb centred at (40, 110) goes to (24, 94).
    thumb_->move((centre - QPointF(thumb_->width() / 2.0, thumb_->height() / 2.0)).toPoint());
    update();
}

void HVSliderNumeric::resizeEvent(QResizeEvent*) { layoutSubviews(); }

// Paints the track alone. Qt paints child widgets after their parent, which puts the scale and the
// thumb on top.
void HVSliderNumeric::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter);
}

}  // namespace screens
