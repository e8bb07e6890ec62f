#pragma once
// The rules of the small analog clock with its time label, apart from any widget: what it shows
// at a moment in a time zone, where its images and label lie, which images it draws, and when
// it next updates.
#include <QDateTime>
#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimeZone>

namespace screens {

// What the clock shows. Turns are fractions of a full clockwise turn from twelve o'clock.
struct ClockReading {
    QString text;          // the locale's short time
    double hourTurns = 0;  // moves by whole hours
    double minuteTurns = 0;
};

ClockReading clockReading(const QDateTime& now, const QTimeZone& zone, const QLocale& locale);

// Where the parts lie in a clock of `size`: the three images share one rectangle raised by a
// tenth of the height (the hands turn about its centre); the label is the band below.
struct ClockLayout {
    QRectF imageRect;
    QRectF labelRect;
};
ClockLayout clockLayout(QSizeF size);

// The bundle images, white for dark panels and black in a highlighted row.
struct ClockImageNames {
    QString face, bigHand, littleHand;
};
ClockImageNames clockImageNames(bool highlighted);

// The start of the next whole minute after `now`, counted in whole seconds of the wall clock:
// 10:00:59.7 gives 10:01:00, and 10:01:00 itself gives 10:02:00.
QDateTime nextWholeMinute(const QDateTime& now);

// The turn a hand makes from `from` to `to` by the short way, in (-0.5, 0.5]: a minute hand
// from 59 to 0 moves one minute on, not a turn back.
double shortestTurn(double from, double to);

}  // namespace screens
