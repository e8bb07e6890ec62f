/*
 * Paints a ring of fading spokes and turns it by advancing a step counter from a timer. The
 * animating flag says whether anything is drawn, while the timer also depends on visibility, so
 * start, stop, show and hide all go through updateTimer().
 */
#include "screens/web/ActivityIndicatorView.h"

#include <QPainter>
#include <QTimerEvent>

namespace screens {

namespace {

constexpr int kViewSpokes = 12;
constexpr int kStepMilliseconds = 80;

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    updateTimer();
    update();
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    updateTimer();
    update();
}

// The timer runs only while the spinner animates on screen.
void ActivityIndicatorView::updateTimer() {
    // Starting while hidden only records the wish; showEvent() calls this again and the timer then
    // begins.
    if (animating_ && isVisible())
        timer_.start(kStepMilliseconds, this);
    else
        timer_.stop();
}

void ActivityIndicatorView::showEvent(QShowEvent*) { updateTimer(); }
void ActivityIndicatorView::hideEvent(QHideEvent*) { updateTimer(); }

void ActivityIndicatorView::timerEvent(QTimerEvent* event) {
    // Timers other than the spinner's own go to the base class and leave the step alone.
    if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
    step_ = (step_ + 1) % kViewSpokes;
    update();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
    if (!animating_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(side / 12.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kViewSpokes; ++i) {
        // The spoke of the step is the brightest; the ones behind it fade.
        const int age = (step_ - i + kViewSpokes) % kViewSpokes;
        QColor color = pen.color();
        // Age 0 is opaque and age 11 has alpha 0.25. At step 3, spoke 3 has age 0, spoke 2 has age
        // 1 (about 0.93), and spoke 4 has age (3 - 4 + 12) % 12 = 11.
        color.setAlphaF(1.0 - 0.75 * age / (kViewSpokes - 1));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kViewSpokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.restore();
    }
}

}  // namespace screens
