#pragma once
// Local sunrise and sunset, or the start and end of civil, nautical and astronomical
// twilight, for a date and a place, by the classic almanac algorithm; and whether the sun is
// up at a moment. Results are instants. Angles are degrees, east and north positive.
//
// A day without the event raises NullPhenomenon: reason "sun" when the sun stays above the
// horizon all day, "nosun" when it stays below. Safe on any thread; one instance's
// nullPhenomenon() is not locked.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "platform/NamedException.h"

namespace model {

class Location;

inline constexpr char kNullPhenomenon[] = "NullPhenomenon";

// No sunrise or sunset: reason() is "sun" (up all day) or "nosun" (down all day).
class NullPhenomenon : public platform::NamedException {
public:
    explicit NullPhenomenon(const QString& reason)
        : NamedException(kNullPhenomenon, reason.toStdString()) {}
};

class SunCalculations {
public:
    enum TimeType : unsigned { Sunrise = 0, Sunset = 1 };
    // Twilight kinds; any other value means the official sunrise and sunset.
    enum Twilight : int {
        Official = 0,
        AstronomicalTwilight = 2,
        NauticalTwilight = 3,
        CivilTwilight = 4,
    };

    // "sun" or "nosun" after a computation found no event, else empty.
    const QString& nullPhenomenon() const { return nullPhenomenon_; }
    void setNullPhenomenon(const QString& value) { nullPhenomenon_ = value; }

    // The event of the local day of `date` in `zone`; timeType 0 is sunrise, any other sunset.
    // It falls on the whole minute nearest to the computed time.
    QDateTime sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                              unsigned timeType, int twilight, const QTimeZone& zone);
    // The computed time itself: hours of the clock on the local day of `date` in `zone`, at
    // the zone's offset at `date` (0 to 24).
    double sunEventClockHours(const QDateTime& date, double longitude, double latitude,
                              unsigned timeType, int twilight, const QTimeZone& zone);
    QDateTime sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                              unsigned timeType, const QTimeZone& zone);
    // In the device's time zone.
    QDateTime sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                              unsigned timeType, int twilight);
    QDateTime sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                              unsigned timeType);

    // Official sunrise (0) or sunset at the location's coordinates in the zone its `timezone`
    // names; std::invalid_argument when it has no coordinates.
    QDateTime sunTimesforDate(const QDateTime& date, const Location& location, unsigned timeType);

    // The sun is up at `date`: strictly between sunrise and sunset.
    bool isDayLightAtDate(const QDateTime& date, double longitude, double latitude,
                          const QTimeZone& zone);
    bool isDayLightAtDate(const QDateTime& date, double longitude, double latitude);

private:
    QString nullPhenomenon_;
};

}  // namespace model
