#pragma once
// The date stamped on a shared picture of the globe. The wanted fields are the skeleton
// "EEEE dd MMMM y HH:mm z" (weekday, day, month name, year, 24-hour time, zone); ICU's pattern
// generator makes it into the locale's own pattern, with its order, separators and words
// ("Tuesday, December 15, 2026 at 08:30 GMT+1" in English, "Dienstag, 15. Dezember 2026 um
// 08:30 MEZ" in German). Qt's patterns know no skeletons and no locale-specific words.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace app {

inline constexpr char kShareDateSkeleton[] = "EEEE dd MMMM y HH:mm z";

// The ICU pattern for `locale`; empty when ICU has none.
QString shareDatePattern(const QLocale& locale);
// `date` in its own time zone under that pattern (the locale's long date and time when ICU
// fails).
QString shareDateText(const QDateTime& date, const QLocale& locale);

}  // namespace app
