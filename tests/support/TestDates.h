#pragma once
// Moments the tests write down, in UTC: from their fields, from ISO 8601 text, or from
// milliseconds since 1970; and the wall clock.
#include <QDateTime>
#include <QTimeZone>
#include <chrono>

namespace testsupport {

inline QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

inline QDateTime utc(const char* iso) { return QDateTime::fromString(iso, Qt::ISODate).toUTC(); }

// The wall clock's seconds since 1970, as the services' clocks read them.
inline double systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

inline QDateTime utcMSecs(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

}  // namespace testsupport
