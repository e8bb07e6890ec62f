/*
 * Formats a date with ICU: the skeleton becomes a pattern for the locale, and the pattern formats
 * the instant in the date's own zone. One status runs through the ICU calls, which do nothing once
 * it holds a failure, so it is checked only where a result is used.
 */
#include "app/share/ShareDate.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QTimeZone>
#include <memory>

namespace app {
namespace {

icu::Locale icuLocale(const QLocale& locale) {
    return icu::Locale(locale.name().toUtf8().constData());
}

QString fromUnicode(const icu::UnicodeString& text) {
    // The length is passed because ICU's buffer need not be terminated; the QString copies the
    // text.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString bestPattern(const icu::Locale& locale, UErrorCode& status) {
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    return generator->getBestPattern(icu::UnicodeString(kShareDateSkeleton), status);
}

}  // namespace

QString shareDatePattern(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = bestPattern(icuLocale(locale), status);
    return U_FAILURE(status) ? QString() : fromUnicode(pattern);
}

QString shareDateText(const QDateTime& date, const QLocale& locale) {
    const icu::Locale where = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = bestPattern(where, status);
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_SUCCESS(status)) {
        const QByteArray zone = date.timeZone().id();
        // Without this the formatter would use the default zone: 07:30 UTC must print as 08:30 for
        // a date in GMT+1. The formatter takes ownership of the zone object.
        format.adoptTimeZone(zone.isEmpty() ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(zone.constData()));
        icu::UnicodeString text;
        format.format(UDate(date.toMSecsSinceEpoch()), text, nullptr, status);
        if (U_SUCCESS(status)) return fromUnicode(text);
    }
    // Reached when the pattern, the formatter or the formatting failed.
    return locale.toString(date, QLocale::LongFormat);
}

}  // namespace app
