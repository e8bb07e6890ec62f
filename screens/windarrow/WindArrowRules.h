#pragma once
// The wind arrow's rules: the number a speed text starts with, where made subviews go, the
// direction label's text and which directions the arrow can point to.
#include <QFont>
#include <QRectF>
#include <QString>

namespace screens {

// The value of the text's leading integer as the platform reads it: blanks skipped, an
// optional sign, the digits up to the first other character; 0 without digits ("-"), limited
// to the int range. "15 km/h" gives 15.
int leadingIntegerValue(const QString& text);

// The square made subviews take: the bounds, cut to their height when wider than high.
QRectF squareFrame(const QRectF& bounds);

// A made speed label: 0.34 of the square's width and height, centred in the bounds.
QRectF madeSpeedLabelFrame(const QRectF& bounds);

// "<sector>\n<speed>": the compass sector of the direction ("Rot." for the variable direction
// 990, "-" for speed 0), localised, then the speed.
QString directionLabelText(int direction, int speed);

// The largest bold point size, from `points` down to 7, at which every line of `text` is no
// wider than `width`; 6 when none is.
int fittedBoldPoints(const QString& text, QFont font, int points, int width);
// A speed text ("21 km/h") as it is shown in `width`: on one line, or the speed over its unit
// where that takes a larger bold size.
QString speedTextForWidth(const QString& text, const QFont& font, int points, int width);

// A direction as a whole number of degrees (0 for no number, limited to the int range).
int wholeDegrees(double direction);

// Whether the arrow has a direction to show: neither missing (-9999 or no number) nor
// variable (990).
bool hasSingleDirection(double direction);

}  // namespace screens
