#include "app/slider/SliderScale.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr double kSixHours = 6.0 * 3600.0;
constexpr double kSliderDay = 86400.0;
// The least room between two day names.
constexpr double kDayNameGap = 6.0;

double rounded(double v) { return std::round(v); }

QDateTime local(double seconds, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), zone);
}

double seconds(const QDateTime& date) { return date.toMSecsSinceEpoch() / 1000.0; }

QString timeText(const QTime& time, const SliderScaleFormats& formats) {
    return shortTimeText(time, formats.locale);
}

// The wider of the texts of 00:00 and 23:00: the widest a time label gets in most locales.
QSizeF widestTime(const SliderScaleFormats& formats, const SliderTextMeasure& measure) {
    const QSizeF midnight = measure(timeText(QTime(0, 0), formats));
    const QSizeF late = measure(timeText(QTime(23, 0), formats));
    return late.width() > midnight.width() ? late : midnight;
}

QString monthText(int month, QLocale::FormatType type, const SliderScaleFormats& formats) {
    return formats.locale.monthName(month, type);
}

QSizeF widestMonth(QLocale::FormatType type, const SliderScaleFormats& formats,
                   const SliderTextMeasure& measure) {
    const QSizeF january = measure(monthText(1, type, formats));
    const QSizeF december = measure(monthText(12, type, formats));
    return december.width() > january.width() ? december : january;
}

}  // namespace

QString shortTimeText(const QTime& time, const QLocale& locale) {
    static const QRegularExpression seconds(QStringLiteral("[.:]ss?"));
    return locale.toString(time, locale.timeFormat(QLocale::ShortFormat).remove(seconds));
}

SliderScale layoutSliderScale(double start, double end, double width, double height, double offset,
                              const SliderScaleFormats& formats, const SliderTextMeasure& measure) {
    // An empty range would divide by zero below and a reversed one draws nothing anyway.
    if (!(end > start)) return {};
    if (end - start < kSliderYearScaleSeconds)
        return layoutWeekScale(start, end, width, height, offset, formats, measure);
    return layoutYearScale(width, height, offset, formats, measure);
}

SliderScale layoutWeekScale(double start, double end, double width, double height, double offset,
                            const SliderScaleFormats& formats, const SliderTextMeasure& measure) {
    SliderScale scale;
    scale.kind = SliderScale::Kind::Week;
    const double span = end - start;
    const QSizeF timeSize = widestTime(formats, measure);
    const double lw = timeSize.width(), lh = timeSize.height();

    // The first 6-hour mark after the start, counted in whole hours from its local midnight so
    // that the marks fall on the local clock's 00, 06, 12 and 18.
    const QDate startDay = local(start, formats.timeZone).date();
    auto markAt = [&](int hour) {
        return seconds(
            QDateTime(startDay.addDays(hour / 24), QTime(hour % 24, 0), formats.timeZone));
    };
    int hour = 6;
    double mark = markAt(hour);
    while (!(mark > start)) {
        hour += 6;
        mark = markAt(hour);
    }

    const double usable = width - 2.0 * offset;
    const double step = usable / (span / kSixHours);
    int every = 300;
    for (int n = 1; n <= 300; ++n) {
        if (step > lw / n) {
            every = n;
            break;
        }
    }

    if (!(mark > end)) {
        double x = rounded(offset) + ((mark - start) / span) * usable;
        for (int j = 0; !(mark > end); ++j) {
            if (j % every == 0) {
                const QString text = timeText(local(mark, formats.timeZone).time(), formats);
                const QSizeF size = measure(text);
                scale.labels.push_back(
                    {text, std::max(0.0, rounded(x - size.width() / 2)), height - size.height()});
                scale.lines.push_back({x, height - lh, x, height / 2});
            } else if (step >= 5) {
                scale.lines.push_back({x, height - lh, x, height / 2});
            }
            mark += kSixHours;
            x += step;
        }
    }

    const double days = span / kSliderDay;
    if (days > 0) {
        const QTime startTime = local(start, formats.timeZone).time();
        const double minutes = startTime.hour() * 60 + startTime.minute();
        const double perMinute = usable / (span / 60.0);
        const double dayWidth = perMinute * 1440.0;
        const double total = days + minutes / 1440.0;
        if (total > 0) {
            const double left = rounded(offset);
            double x = left - minutes * perMinute;  // the midnight that begins the start day
            const auto dayName = [&](int k) {
                const QDate day = local(start + (k - 1) * kSliderDay, formats.timeZone).date();
                return formats.locale.dayName(
                    day.dayOfWeek(),
                    formats.longDayNames ? QLocale::LongFormat : QLocale::ShortFormat);
            };
            for (int k = 1;; ++k) {
                if (!(x < left)) scale.lines.push_back({x, lh + 1, x, height / 2});
                const QString name = dayName(k);
                const double w = measure(name).width();
                const double r = rounded(x - w / 10);
                double labelX = std::max(10.0, r);
                if (k == 1) {
                    // The first day's name only where it ends a gap before the next one
                    // begins (names that touch read as one).
                    const double nextW = measure(dayName(2)).width();
                    const double nextX = std::max(10.0, rounded(x + dayWidth - nextW / 10));
                    if (labelX + w + kDayNameGap <= nextX)
                        scale.labels.push_back({name, labelX, 0});
                } else {
                    const double over = labelX + w - width;
                    if (over > 0) labelX -= over;
                    scale.labels.push_back({name, labelX, 0});
                }
                x += dayWidth;
                if (!(k < total)) break;
            }
        }
    }
    return scale;
}

SliderScale layoutYearScale(double width, double height, double offset,
                            const SliderScaleFormats& formats, const SliderTextMeasure& measure) {
    SliderScale scale;
    scale.kind = SliderScale::Kind::Year;
    const QSizeF longSize = widestMonth(QLocale::LongFormat, formats, measure);
    const double mh = longSize.height();
    QLocale::FormatType type = QLocale::LongFormat;
    if (13 * longSize.width() > width) {
        type = QLocale::ShortFormat;
        if (13 * widestMonth(QLocale::ShortFormat, formats, measure).width() > width)
            type = QLocale::NarrowFormat;
    }

    const double step = (width - 2.0 * offset) / 11.0;
    const double left = rounded(offset);
    double x = left;
    double lastRight = 0;
    for (int month = 1; month <= 12; ++month) {
        if (!(x < left)) scale.lines.push_back({x, mh + 1, x, height / 2});
        const QString name = monthText(month, type, formats);
        const double w = measure(name).width();
        const double r = type == QLocale::LongFormat ? rounded(x - w / 10) : rounded(x - w / 2);
        double labelX = std::max(10.0, r);
        if (month == 1) {
            if (labelX + w < step + r) scale.labels.push_back({name, labelX, 0});
        } else {
            const double over = labelX + w - width;
            if (lastRight < labelX - over) {
                if (over > 0) labelX -= over;
                lastRight = labelX + w;
                scale.labels.push_back({name, labelX, 0});
            }
        }
        x += step;
    }
    return scale;
}

}  // namespace app
