/*
 * Keeps two states: the reading, which is the target, and the hand positions as drawn. The minute
 * timer and changes of zone or locale all go through updateTimeAnimated(), which takes a new
 * reading and then either starts the hand animation or places the hands at once. Painting uses the
 * drawn positions and the reading's text, so the label changes immediately while the hands may
 * still be turning.
 */
#include "screens/clock/HVClock.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace screens {
namespace {

constexpr int kHandTurnMs = 300;
constexpr double kLabelFontSize = 11;
constexpr double kSmallestLabelFontSize = 6;

void drawTurned(QPainter& painter, const QImage& image, const QRectF& rect, double turns) {
    if (image.isNull()) return;
    painter.save();
    painter.translate(rect.center());
    painter.rotate(turns * 360.0);
    painter.translate(-rect.center());
    painter.drawImage(rect, image);
    painter.restore();
}

}  // namespace

HVClock::HVClock(QWidget* parent) : HVClock(Environment{}, parent) {}

// A wall clock passed in is kept by reference, so it must outlive this widget.
HVClock::HVClock(Environment environment, QWidget* parent)
    : QWidget(parent),
      wallClock_(environment.wallClock ? *environment.wallClock : WallClock::system()),
      images_(environment.images ? std::move(environment.images) : bundleImages()),
      handAnimation_(new QVariantAnimation(this)) {
    doInit();
}

HVClock::~HVClock() = default;

void HVClock::doInit() {
    // The bool doubles as the array index that highlighted_ selects when painting. Both image sets
    // are loaded here, so a change of highlight needs only a repaint.
    for (bool black : {false, true}) {
        const ClockImageNames names = clockImageNames(black);
        face_[black] = images_(names.face);
        bigHand_[black] = images_(names.bigHand);
        littleHand_[black] = images_(names.littleHand);
    }
    handAnimation_->setDuration(kHandTurnMs);
    handAnimation_->setStartValue(0.0);
    handAnimation_->setEndValue(1.0);
    connect(handAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& progress) { turnHands(progress.toDouble()); });
    updateTimeAnimated(false);
    runBlockEveryMinute([this] { updateTimeAnimated(true); });
}

void HVClock::setTimeZone(const QTimeZone& zone, bool animated) {
    // A zone the system does not know (a place's unknown zone name) shows the system's time,
    // as a formatter given no zone does.
    timeZone_ = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    updateTimeAnimated(animated);
}

void HVClock::updateTimeAnimated(bool animated) {
    reading_ = clockReading(wallClock_.now(), timeZone_, locale());
    handAnimation_->stop();
    // Off screen nobody sees the hands turn.
    if (animated && isVisible()) {
        // A turn cut short by the stop above continues from where the hands are drawn now, so they
        // do not jump.
        startHour_ = shownHour_;
        startMinute_ = shownMinute_;
        handAnimation_->start();
    } else {
        turnHands(1.0);
    }
    update();
}

void HVClock::turnHands(double progress) {
    if (progress >= 1.0) {
        // The end takes the reading's own values instead of the sum below: a minute hand going
        // from 59/60 to 0 would otherwise finish at 1 and not at 0.
        shownHour_ = reading_.hourTurns;
        shownMinute_ = reading_.minuteTurns;
    } else {
        shownHour_ = startHour_ + progress * shortestTurn(startHour_, reading_.hourTurns);
        shownMinute_ = startMinute_ + progress * shortestTurn(startMinute_, reading_.minuteTurns);
    }
    update();
}

void HVClock::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
}

void HVClock::runBlockEveryMinute(std::function<void()> block) {
    minuteBlock_ = std::move(block);
    // The timer belongs to the clock, so it ends with it.
    minuteTimer_ = wallClock_.makeTimer([this] {
        // Each arming names the start of a minute by the wall clock, not a delay of 60 seconds, so
        // lateness in one update does not add up over the next ones.
        minuteBlock_();
        armMinuteTimer();
    });
    armMinuteTimer();
}

void HVClock::armMinuteTimer() { minuteTimer_->startAt(nextWholeMinute(wallClock_.now())); }

void HVClock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const ClockLayout layout = clockLayout(size());
    painter.drawImage(layout.imageRect, face_[highlighted_]);
    drawTurned(painter, bigHand_[highlighted_], layout.imageRect, shownMinute_);
    drawTurned(painter, littleHand_[highlighted_], layout.imageRect, shownHour_);

    // The label's font shrinks until the text fits its width.
    QFont font = this->font();
    font.setPixelSize(int(kLabelFontSize));
    const double textWidth = QFontMetricsF(font).horizontalAdvance(reading_.text);
    if (textWidth > layout.labelRect.width() && textWidth > 0) {
        // A text 55 pixels wide in a 44-pixel label gives 11 * 44 / 55 = 8.8, floored to 8. The
        // size stops at 6, so a very long text can still be wider than the label.
        const double fitted = kLabelFontSize * layout.labelRect.width() / textWidth;
        font.setPixelSize(int(std::max(kSmallestLabelFontSize, std::floor(fitted))));
    }
    painter.setFont(font);
    painter.setPen(highlighted_ ? Qt::black : Qt::white);
    painter.drawText(layout.labelRect, Qt::AlignCenter, reading_.text);
}

void HVClock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The label's text is formatted with the widget's locale, so a new locale needs a new reading.
    if (event->type() == QEvent::LocaleChange) updateTimeAnimated(false);
}

}  // namespace screens
