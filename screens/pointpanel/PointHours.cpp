/*
 * Picks the stored hours that matter for a date and blends their values. valuesFromHours lets
 * chooseHours find the nearest hour and perhaps a pair, then interpolates within the pair or
 * copies the single hour. The hours must be in ascending order of date, because neighbours in the
 * list are taken as neighbours in time.
 */
#include "screens/pointpanel/PointHours.h"

#include <QDateTime>
#include <cmath>

#include "model/PluviMapping.h"

namespace screens {

namespace {

bool isMissing(double value) {
    return !std::isfinite(value) || std::trunc(value) == model::kMissingValue;
}

QDateTime instant(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), QTimeZone::utc());
}

// A missing value on either side makes the result missing: interpolating towards -9999 would
// show a number such as -5000 degrees.
double interpolate(double date, double y1, double y2, double t1, double t2) {
    if (isMissing(y1) || isMissing(y2)) return model::kMissingValue;
    // Two hours with the same date leave no time span to divide by, so the first value stands.
    if (t1 == t2) return y1;
    return model::PluviMapping::linearInterpolationForDate(instant(date), y1, y2, instant(t1),
                                                           instant(t2));
}

}  // namespace

HourChoice chooseHours(std::span<const HourValues> hours, double date) {
    HourChoice choice;
    double best = 0;
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const double distance = std::trunc(std::fabs(hours[i].date - date));
        // The strict comparison keeps the first of equal distances. With hours at 0, 3600 and
        // 7200, a date of 1800 picks the first and pairs it with the second; 6300 picks the third
        // and pairs it with the second.
        if (!choice.nearest || distance < best) {
            choice.nearest = i;
            best = distance;
        }
    }
    if (!choice.nearest) return choice;
    const std::size_t i = *choice.nearest;
    if (hours[i].date < date) {
        if (i + 1 < hours.size()) {
            choice.earlier = i;
            choice.later = i + 1;
        }
    } else if (i >= 2) {
        choice.earlier = i - 1;
        choice.later = i;
    }
    return choice;
}

PointValues valuesFromHours(std::span<const HourValues> hours, double date) {
    const HourChoice choice = chooseHours(hours, date);
    if (!choice.nearest) return {};
    if (!choice.earlier) {
        const HourValues& h = hours[*choice.nearest];
        return {h.tt, h.ff, h.dd, h.symbol};
    }
    const HourValues& e = hours[*choice.earlier];
    const HourValues& l = hours[*choice.later];
    PointValues values;
    values.tt = interpolate(date, e.tt, l.tt, e.date, l.date);
    values.ff = interpolate(date, e.ff, l.ff, e.date, l.date);
    // Directions across north (350 and 10) would interpolate the long way round.
    // (Whole degrees are compared, as the stored directions are.)
    const bool close = !isMissing(e.dd) && !isMissing(l.dd) &&
                       std::fabs(std::trunc(e.dd) - std::trunc(l.dd)) <= 179;
    // Directions 80 and 120 give 100 at half time, while 350 and 10 differ by 340 and keep 350. If
    // just the later direction is missing the earlier one stands, unlike temperature and speed,
    // which then go missing.
    values.dd = close             ? interpolate(date, e.dd, l.dd, e.date, l.date)
                : isMissing(e.dd) ? model::kMissingValue
                                  : e.dd;
    values.symbol = e.symbol;
    return values;
}

}  // namespace screens
