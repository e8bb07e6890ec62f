/*
 * Stateless date arithmetic: two methods delegate to AstroCalculations, while var_k works from
 * local calendar fields alone.
 */
#include "model/MoonCalculations.h"

#include "model/AstroCalculations.h"

namespace model {

double MoonCalculations::gen_julian(const QDateTime& date) {
    return AstroCalculations::fastJulian(date);
}

double MoonCalculations::currentMoonForDate(const QDateTime& date) {
    const FullCoordinates moon = AstroCalculations::moonPositionWithDate(date, 0, 0);
    const double x = moon.moonAge / 180;
    // An age of 270 gives 1.5, which wraps to -0.5 and returns -50; exactly 180 stays 100.
    return (x > 1 ? x - 2 : x) * 100;
}

double MoonCalculations::var_k(const QDateTime& date, double timezone) {
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    // Approximate, with months of 30.4 days and years of 365: 1 January 2000, 00:00, timezone 0
    // gives 12.3685 / 365, about 0.034.
    return (day.year() +
            ((day.month() - 1) * 30.4 + day.day() + timezone / 24 + time.hour() / 24.0 +
             time.minute() / 1440.0) /
                365 -
            2000) *
           12.3685;
}

}  // namespace model
