/*
 * Combines two flags, animating and shown, into one timer that drives a ring of fading spokes.
 * Both flags reach the timer through updateTicking; a tick advances step_ and emits needsDisplay,
 * and paint only reads the state.
 */
#include "screens/connection/ActivityIndicator.h"

#include <QPainter>

namespace screens {
namespace {

constexpr int kSpokes = 12;
// Integer division gives 83 ms, so a full turn takes 12 * 83 = 996 ms.
constexpr int kStepMs = 1000 / kSpokes;

}  // namespace

ActivityIndicator::ActivityIndicator(QObject* parent) : QObject(parent) {
    tick_.setInterval(kStepMs);
    connect(&tick_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        emit needsDisplay();
    });
}

void ActivityIndicator::startAnimating() {
    if (animating_) return;
    animating_ = true;
    updateTicking();
    emit needsDisplay();
}

void ActivityIndicator::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    updateTicking();
    emit needsDisplay();
}

void ActivityIndicator::setShown(bool shown) {
    shown_ = shown;
    updateTicking();
}

void ActivityIndicator::updateTicking() {
    if (animating_ && shown_) {
        // Starting a running QTimer restarts its interval, which would put off the next step.
        if (!tick_.isActive()) tick_.start();
    } else {
        tick_.stop();
    }
}

void ActivityIndicator::paint(QPainter& painter, QPointF centre) const {
    if (!animating_) return;
    const double outer = kSize / 2, inner = outer * 0.45, width = kSize * 0.1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    const double opacity = painter.opacity();
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke of this step is brightest; those behind it fade.
        const int behind = (step_ - i + kSpokes) % kSpokes;
        // With step_ 2, spoke 5 is (2 - 5 + 12) % 12 = 9 behind and gets 1 - 0.75 * 9 / 11, about
        // 0.39.
        painter.setOpacity(opacity * (1.0 - 0.75 * behind / (kSpokes - 1)));
        painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
        // The round cap adds half the width, so the tip ends exactly at outer.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + width / 2));
        painter.rotate(360.0 / kSpokes);
    }
    painter.restore();
}

}  // namespace screens
