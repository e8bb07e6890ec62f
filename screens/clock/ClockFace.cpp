/*
 * Turns a moment into the clock's text and hand positions, and works out its layout, image names,
 * next update time and hand movement, as functions that keep no clock state.
 */
#include "screens/clock/ClockFace.h"

#include <QRegularExpression>
#include <cmath>

namespace screens {
namespace {

// The locale's short time without seconds, which a clock updated each minute cannot show (the
// C locale's short format has them).
QString shortTimeFormat(const QLocale& locale) {
    // Removes the seconds with the separator before them: "HH:mm:ss" becomes "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?\\b"));
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds);
}

}  // namespace

ClockReading clockReading(const QDateTime& now, const QTimeZone& zone, const QLocale& locale) {
    const QDateTime local = now.toTimeZone(zone);
    const QTime time = local.time();
    // A time of 15:45 gives 3 / 12 = 0.25 and 45 / 60 = 0.75.
    return {locale.toString(time, shortTimeFormat(locale)), (time.hour() % 12) / 12.0,
            time.minute() / 60.0};
}

ClockLayout clockLayout(QSizeF size) {
    const double w = size.width(), h = size.height();
    return {QRectF(0, std::round(-0.1 * h), w, h),
            QRectF(0, std::round(0.7 * h), w, std::round(0.25 * h))};
}

ClockImageNames clockImageNames(bool highlighted) {
    if (highlighted)
        return {QStringLiteral("clock_face_black"), QStringLiteral("clock_big_hand_black"),
                QStringLiteral("clock_little_hand_black")};
    return {QStringLiteral("clock_face"), QStringLiteral("clock_big_hand"),
            QStringLiteral("clock_little_hand")};
}

QDateTime nextWholeMinute(const QDateTime& now) {
    const qint64 seconds = now.toSecsSinceEpoch();
    // Rounds down before 1970 too, where plain division would round towards zero: -1 gives minute
    // -1, so the next starts at 0.
    const qint64 minute = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    return QDateTime::fromSecsSinceEpoch((minute + 1) * 60, Qt::UTC);
}

double shortestTurn(double from, double to) {
    // fmod keeps the difference's sign and stays within one turn, so a single correction is
    // enough.
    double turn = std::fmod(to - from, 1.0);
    if (turn > 0.5) turn -= 1.0;
    if (turn <= -0.5) turn += 1.0;
    return turn;
}

}  // namespace screens
