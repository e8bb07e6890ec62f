#pragma once
// The date scale behind the time slider, laid out as lines and labels without drawing them: a
// week scale (day names, 6-hour ticks with time labels) for a range shorter than 30 days, a
// year scale (twelve month names) otherwise. Labels side by side keep a gap: one that has no
// room is left out, never run into its neighbour. The annotation view paints the result; tests
// read it directly.
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <functional>
#include <vector>

namespace app {

// How the scale writes its texts.
struct SliderScaleFormats {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale;
    // Full day names on a large screen, short ones on a small one.
    bool longDayNames = true;
};

// The size of a text in the scale's font.
using SliderTextMeasure = std::function<QSizeF(const QString&)>;

struct SliderScaleLine {
    double x1, y1, x2, y2;
};

// A text whose top-left corner is at (x, y).
struct SliderScaleLabel {
    QString text;
    double x, y;
};

struct SliderScale {
    enum class Kind { None, Week, Year };
    Kind kind = Kind::None;
    std::vector<SliderScaleLine> lines;
    std::vector<SliderScaleLabel> labels;
};

// `time` in the locale's short time style, which never shows seconds (the C locale's own short
// format, "HH:mm:ss", has them).
QString shortTimeText(const QTime& time, const QLocale& locale);

// Ranges at least this long get the year scale.
inline constexpr double kSliderYearScaleSeconds = 30.0 * 86400.0;

// The scale of the range from `start` to `end` (seconds since 1970) in a view of `width` by
// `height` whose track ends lie `offset` in from its left and right edges. Nothing for an empty
// or reversed range.
SliderScale layoutSliderScale(double start, double end, double width, double height, double offset,
                              const SliderScaleFormats& formats, const SliderTextMeasure& measure);

// The two scales on their own (the range is not checked).
SliderScale layoutWeekScale(double start, double end, double width, double height, double offset,
                            const SliderScaleFormats& formats, const SliderTextMeasure& measure);
// The year scale labels every month by its name, whatever month the range starts in: full names
// where all twelve fit, else short ones, else narrow ones.
SliderScale layoutYearScale(double width, double height, double offset,
                            const SliderScaleFormats& formats, const SliderTextMeasure& measure);

}  // namespace app
