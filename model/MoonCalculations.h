#pragma once
// The moon's age for the night symbols, and the lunation number.
#include <QDateTime>

namespace model {

class MoonCalculations {
public:
    // Same as AstroCalculations::fastJulian.
    static double gen_julian(const QDateTime& date);
    // The moon's age as a signed percentage: 0 new moon, 50 first quarter, 100 full moon,
    // -50 last quarter; positive while waxing, in (-100, 100].
    static double currentMoonForDate(const QDateTime& date);
    // The lunation number, from the calendar fields in the device's time zone and a zone
    // offset in hours.
    static double var_k(const QDateTime& date, double timezone);
};

}  // namespace model
