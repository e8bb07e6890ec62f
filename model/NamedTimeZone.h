#pragma once
// Time zones named by the feeds and the location records ("Europe/Berlin"), from the
// system's tz database. A name the database does not know stands for UTC, so a sun time or a
// day span is still computed; the first use of each such name is said once on standard error.
#include <QString>
#include <QTimeZone>

namespace model {

QTimeZone TimeZoneNamed(const QString& name);

}  // namespace model
