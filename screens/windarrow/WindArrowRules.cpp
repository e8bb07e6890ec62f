/*
 * Pure functions behind the wind arrow: they read numbers from speed texts, place and size made
 * labels, and sort out directions without one angle. They keep no state, so equal arguments in the
 * same settings give equal answers.
 */
#include "screens/windarrow/WindArrowRules.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

#include "model/PluviMapping.h"

namespace screens {

using model::PluviMapping;

int leadingIntegerValue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked at each digit, so the wider type cannot overflow however long the number is.
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

QRectF squareFrame(const QRectF& bounds) {
    QRectF square = bounds;
    if (square.width() > square.height()) square.setWidth(square.height());
    return square;
}

QRectF madeSpeedLabelFrame(const QRectF& bounds) {
    const QRectF square = squareFrame(bounds);
    QRectF frame(0, 0, square.width() * 0.34, square.height() * 0.34);
    frame.moveCenter(bounds.center());
    return frame;
}

QString directionLabelText(int direction, int speed) {
    const int sector = PluviMapping::mapWindToSector(direction, speed);
    return PluviMapping::windStringForSector(sector) + u'\n' + QString::number(speed);
}

int fittedBoldPoints(const QString& text, QFont font, int points, int width) {
    font.setBold(true);
    const QStringList lines = text.split(u'\n');
    // Each line is measured on its own, so the widest decides. A starting size of 6 or less is
    // returned unmeasured.
    for (; points > 6; --points) {
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest <= width) break;
    }
    return points;
}

QString speedTextForWidth(const QString& text, const QFont& font, int points, int width) {
    const qsizetype space = text.indexOf(u' ');
    // Without a blank, or with one in front, there is no speed to set above a unit.
    if (space <= 0 || text.contains(u'\n')) return text;
    QString stacked = text;
    stacked[space] = u'\n';
    // On a tie the single line stays.
    return fittedBoldPoints(stacked, font, points, width) >
                   fittedBoldPoints(text, font, points, width)
               ? stacked
               : text;
}

int wholeDegrees(double direction) {
    if (!std::isfinite(direction)) return 0;
    // Clamped before the cast, since converting a double outside the int range is undefined. 359.9
    // gives 359.
    return int(std::clamp(std::trunc(direction), double(INT_MIN), double(INT_MAX)));
}

bool hasSingleDirection(double direction) {
    if (!std::isfinite(direction)) return false;
    const int degrees = wholeDegrees(direction);
    // Compared after truncation, so 990.4 counts as variable too.
    return degrees != model::kMissingValue && degrees != 990;
}

}  // namespace screens
