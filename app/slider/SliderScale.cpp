#include "app/slider/SliderScale.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr double kSixHours = 6.0 * 3600.0;
constexpr double kSliderDay = 86400.0;
// The least room between two names or times side by side: closer, they read as one word.
constexpr double kLabelGap = 6.0;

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

// Appends `label` (`w` wide) to a row of labels unless it would start within the gap after the
// row's last one, whose right edge `lastRight` then becomes its own. Answers whether it did.
bool placeApart(std::vector<SliderScaleLabel>& labels, double& lastRight, SliderScaleLabel label,
                double w) {
    if (!labels.empty() && label.x < lastRight + kLabelGap) return false;
    lastRight = label.x + w;
    labels.push_back(std::move(label));
    return true;
}

// The twelve month names of one format on the year scale: each starts a little left of its
// line (a short name centred on it), never left of 10 nor past the right edge; a name that
// would touch the one before is left out. Answers whether all twelve found room.
bool placeMonths(QLocale::FormatType type, double width, double offset,
                 const SliderScaleFormats& formats, const SliderTextMeasure& measure,
                 std::vector<SliderScaleLabel>& labels) {
    labels.clear();
    const double step = (width - 2.0 * offset) / 11.0;
    double x = std::round(offset);
    double lastRight = 0;
    bool all = true;
    for (int month = 1; month <= 12; ++month, x += step) {
        const QString name = monthText(month, type, formats);
        const double w = measure(name).width();
        const double r = type == QLocale::LongFormat ? rounded(x - w / 10) : rounded(x - w / 2);
        const double labelX = std::max(10.0, std::min(r, width - w));
        all = placeApart(labels, lastRight, {name, labelX, 0}, w) && all;
    }
    return all;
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
    // Labelled marks far enough apart for the widest time and a gap between two.
    int every = 300;
    for (int n = 1; n <= 300; ++n) {
        if (step * n > lw + kLabelGap) {
            every = n;
            break;
        }
    }

    if (!(mark > end)) {
        double x = rounded(offset) + ((mark - start) / span) * usable;
        std::vector<SliderScaleLabel> times;
        double lastRight = 0;
        for (int j = 0; !(mark > end); ++j) {
            if (j % every == 0) {
                const QString text = timeText(local(mark, formats.timeZone).time(), formats);
                const QSizeF size = measure(text);
                // A time wider than the one measured (another locale's widest) or moved in
                // from an edge is left out rather than run into its neighbour.
                const double labelX =
                    std::min(std::max(0.0, rounded(x - size.width() / 2)), width - size.width());
                // Its tick stays where unlabelled ticks are drawn.
                if (placeApart(times, lastRight, {text, labelX, height - size.height()},
                               size.width()) ||
                    step >= 5)
                    scale.lines.push_back({x, height - lh, x, height / 2});
            } else if (step >= 5) {
                scale.lines.push_back({x, height - lh, x, height / 2});
            }
            mark += kSixHours;
            x += step;
        }
        scale.labels = std::move(times);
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
            double lastRight = 0;
            std::vector<SliderScaleLabel> names;
            const auto dayName = [&](int k) {
                const QDate day = local(start + (k - 1) * kSliderDay, formats.timeZone).date();
                return formats.locale.dayName(day.dayOfWeek(), formats.longDayNames
                                                                   ? QLocale::LongFormat
                                                                   : QLocale::ShortFormat);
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
                    if (labelX + w + kLabelGap <= nextX)
                        placeApart(names, lastRight, {name, labelX, 0}, w);
                } else {
                    // Moved in from the right edge; left out where that would run it into the
                    // name before.
                    const double over = labelX + w - width;
                    if (over > 0) labelX -= over;
                    placeApart(names, lastRight, {name, labelX, 0}, w);
                }
                x += dayWidth;
                if (!(k < total)) break;
            }
            scale.labels.insert(scale.labels.end(), names.begin(), names.end());
        }
    }
    return scale;
}

SliderScale layoutYearScale(double width, double height, double offset,
                            const SliderScaleFormats& formats, const SliderTextMeasure& measure) {
    SliderScale scale;
    scale.kind = SliderScale::Kind::Year;
    const double mh = measure(monthText(1, QLocale::LongFormat, formats)).height();
    const double step = (width - 2.0 * offset) / 11.0;
    const double left = rounded(offset);
    for (int month = 0; month < 12; ++month) {
        const double x = left + month * step;
        if (!(x < left)) scale.lines.push_back({x, mh + 1, x, height / 2});
    }
    // The full names where all twelve have room, else the short ones, else the narrow ones;
    // of those, a name that would touch its neighbour is left out.
    for (const QLocale::FormatType type :
         {QLocale::LongFormat, QLocale::ShortFormat, QLocale::NarrowFormat})
        if (placeMonths(type, width, offset, formats, measure, scale.labels)) break;
    return scale;
}

}  // namespace app
