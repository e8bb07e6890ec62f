#include <gtest/gtest.h>

#include <QDateTime>
#include <QMouseEvent>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/slider/HVSlider.h"
#include "app/slider/SliderScale.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::HVSlider;
using app::HVSliderAnnotations;
using app::SliderScale;

constexpr double kDay = 86400.0;

// Every character 6 points wide, every text 12 high: layouts that do not depend on fonts.
QSizeF measure(const QString& text) { return QSizeF(6.0 * text.size(), 12.0); }

app::SliderScaleFormats berlin() {
    app::SliderScaleFormats formats;
    formats.timeZone = QTimeZone("Europe/Berlin");
    formats.locale = QLocale(QLocale::German, QLocale::Germany);
    return formats;
}

double sliderTime(int year, int month, int day, int hour, int minute, const QTimeZone& zone) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toMSecsSinceEpoch() /
           1000.0;
}

// Ticks of the week scale run from the time labels' top down to the middle; day lines from
// below the day names.
bool isTick(const app::SliderScaleLine& line, double height) {
    return line.y1 == height - 12.0 && line.y2 == height / 2;
}

TEST(SliderScale, TwentyNineDaysGiveTheWeekScaleAndThirtyTheYearScale) {
    const double start = sliderTime(2026, 3, 2, 0, 0, berlin().timeZone);
    struct Case {
        double days;
        SliderScale::Kind kind;
    } cases[] = {{29.0, SliderScale::Kind::Week}, {30.0 - 1.0 / kDay, SliderScale::Kind::Week},
                 {30.0, SliderScale::Kind::Year}, {365.0, SliderScale::Kind::Year},
                 {0.0, SliderScale::Kind::None},  {-1.0, SliderScale::Kind::None}};
    for (const Case& c : cases) {
        const SliderScale scale =
            app::layoutSliderScale(start, start + c.days * kDay, 2000, 40, 24, berlin(), measure);
        EXPECT_EQ(scale.kind, c.kind) << c.days << " days";
        if (c.kind == SliderScale::Kind::None) {
            EXPECT_TRUE(scale.lines.empty());
            EXPECT_TRUE(scale.labels.empty());
        }
    }
}

TEST(SliderScale, FirstTickFallsOnTheNextSixHourMarkAfterTheStart) {
    const app::SliderScaleFormats formats = berlin();
    const double width = 500, height = 40, offset = 24;
    struct Case {
        int hour, minute;
        QString firstLabel;
        double hoursToMark;
    } cases[] = {{5, 59, "06:00", 1.0 / 60.0}, {6, 0, "12:00", 6.0}, {23, 0, "00:00", 1.0}};
    for (const Case& c : cases) {
        const double start = sliderTime(2026, 6, 10, c.hour, c.minute, formats.timeZone);
        const double end = start + 5 * kDay;
        const SliderScale scale =
            app::layoutWeekScale(start, end, width, height, offset, formats, measure);
        std::vector<app::SliderScaleLine> ticks;
        std::copy_if(scale.lines.begin(), scale.lines.end(), std::back_inserter(ticks),
                     [&](const auto& line) { return isTick(line, height); });
        ASSERT_FALSE(ticks.empty());
        const double usable = width - 2 * offset;
        EXPECT_NEAR(ticks[0].x1, 24 + c.hoursToMark * 3600 / (end - start) * usable, 1e-6)
            << c.hour << ":" << c.minute;
        // The labelled texts: the time labels sit at the bottom.
        std::vector<QString> times;
        for (const auto& label : scale.labels)
            if (label.y == height - 12.0) times.push_back(label.text);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times[0], c.firstLabel) << c.hour << ":" << c.minute;
    }
}

// Time labels are the locale's short time style, never with seconds (the C locale's own short
// format has them).
TEST(SliderScale, TimeLabelsAreShortTimesWithoutSeconds) {
    struct Case {
        QLocale locale;
        QString first;
    } cases[] = {{QLocale::c(), "06:00"},
                 {QLocale(QLocale::German, QLocale::Germany), "06:00"},
                 {QLocale(QLocale::English, QLocale::UnitedStates), "6:00 AM"},
                 {QLocale(QLocale::English, QLocale::UnitedKingdom), "06:00"}};
    for (const Case& c : cases) {
        app::SliderScaleFormats formats = berlin();
        formats.locale = c.locale;
        const double start = sliderTime(2026, 6, 10, 5, 0, formats.timeZone);
        const SliderScale scale =
            app::layoutWeekScale(start, start + 2 * kDay, 2000, 40, 10, formats, measure);
        std::vector<QString> times;
        for (const auto& label : scale.labels)
            if (label.y == 40 - 12.0) times.push_back(label.text);
        ASSERT_GE(times.size(), 3u) << c.locale.name().toStdString();
        // The US style may put a narrow space before "AM".
        EXPECT_EQ(QString(times[0]).replace(QChar(0x202f), u' '), c.first)
            << c.locale.name().toStdString();
        EXPECT_EQ(app::shortTimeText(QTime(18, 0), c.locale), times[2]);
    }
}

// The first day's name is drawn only where it ends before the next day's name begins: a range
// that starts late in the day leaves it out.
TEST(SliderScale, FirstDayNameOnlyWhereItFits) {
    const app::SliderScaleFormats formats = berlin();
    const QString monday = formats.locale.dayName(1);
    struct Case {
        int hour;
        bool firstDayShown;
    } cases[] = {{1, true}, {12, true}, {23, false}};
    for (const Case& c : cases) {
        const double start = sliderTime(2026, 6, 8, c.hour, 0, formats.timeZone);  // a Monday
        const SliderScale scale =
            app::layoutWeekScale(start, start + 3 * kDay, 1000, 40, 20, formats, measure);
        std::vector<QString> names;
        for (const auto& label : scale.labels)
            if (label.y == 0) names.push_back(label.text);
        ASSERT_FALSE(names.empty()) << c.hour;
        EXPECT_EQ(names.front() == monday, c.firstDayShown) << c.hour;
        EXPECT_EQ(names.back(), formats.locale.dayName(4)) << c.hour;  // Thursday is always there
    }
}

TEST(SliderScale, NarrowScaleDrawsOnlyLabelledTicks) {
    const app::SliderScaleFormats formats = berlin();
    const double start = sliderTime(2026, 6, 1, 0, 0, formats.timeZone);
    // 28 days of 6-hour steps in 300 points: under 3 points per step.
    const double height = 40;
    const SliderScale narrow =
        app::layoutWeekScale(start, start + 28 * kDay, 300, height, 10, formats, measure);
    const long narrowTicks = std::count_if(narrow.lines.begin(), narrow.lines.end(),
                                           [&](const auto& l) { return isTick(l, height); });
    const long timeLabels = std::count_if(narrow.labels.begin(), narrow.labels.end(),
                                          [&](const auto& l) { return l.y == height - 12.0; });
    EXPECT_GT(timeLabels, 0);
    EXPECT_EQ(narrowTicks, timeLabels);

    // Wide enough for unlabelled ticks: every 6-hour mark gets one.
    const SliderScale wide =
        app::layoutWeekScale(start, start + 2 * kDay, 1200, height, 10, formats, measure);
    const long wideTicks = std::count_if(wide.lines.begin(), wide.lines.end(),
                                         [&](const auto& l) { return isTick(l, height); });
    EXPECT_EQ(wideTicks, 8);  // 06, 12, 18, 00, 06, 12, 18, 00
}

TEST(SliderScale, DayNamesStartAtTheMidnightOfTheirDay) {
    const app::SliderScaleFormats formats = berlin();
    const double start = sliderTime(2026, 6, 10, 12, 0, formats.timeZone);  // a Wednesday, noon
    const double height = 40, width = 1000, offset = 20;
    const SliderScale scale =
        app::layoutWeekScale(start, start + 3 * kDay, width, height, offset, formats, measure);
    std::vector<double> dayLines;
    for (const auto& line : scale.lines)
        if (line.y1 == 13.0) dayLines.push_back(line.x1);
    // Midnights of Thursday, Friday and Saturday; Wednesday's lies left of the track.
    const double perDay = (width - 2 * offset) / 3.0;
    ASSERT_EQ(dayLines.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(dayLines[i], offset + perDay * (i + 0.5), 1e-6);
    std::vector<QString> names;
    for (const auto& label : scale.labels)
        if (label.y == 0) names.push_back(label.text);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[names.size() - 3], QLocale(QLocale::German).dayName(4));  // Donnerstag
}

TEST(SliderScale, YearScaleHasTwelveMonthsAndShortensItsNamesToFit) {
    const app::SliderScaleFormats formats = berlin();
    const double start = sliderTime(2026, 1, 1, 0, 0, formats.timeZone);
    const SliderScale wide =
        app::layoutSliderScale(start, start + 365 * kDay, 2000, 40, 24, formats, measure);
    ASSERT_EQ(wide.kind, SliderScale::Kind::Year);
    EXPECT_EQ(wide.lines.size(), 12u);
    EXPECT_NEAR(wide.lines.back().x1, 2000 - 24, 1e-6);
    ASSERT_FALSE(wide.labels.empty());
    EXPECT_EQ(wide.labels[0].text, "Januar");

    // "September" is 54 points wide here: 13 of them do not fit into 600 points, "Sep." does.
    const SliderScale narrow =
        app::layoutSliderScale(start, start + 365 * kDay, 600, 40, 24, formats, measure);
    ASSERT_FALSE(narrow.labels.empty());
    EXPECT_EQ(narrow.labels[0].text, formats.locale.monthName(1, QLocale::ShortFormat));
    const SliderScale tiny =
        app::layoutSliderScale(start, start + 365 * kDay, 200, 40, 24, formats, measure);
    for (const auto& label : tiny.labels)
        EXPECT_EQ(label.text.size(), 1) << label.text.toStdString();
    // Labels never run past the right edge.
    for (const auto& label : narrow.labels)
        EXPECT_LE(label.x + measure(label.text).width(), 600 + 1e-6);
}

// However wide the bar and whatever the language, the year scale names all twelve months in
// the longest form in which all twelve have room: each inside the bar and a gap away from the
// next, the last one too (its name moves in from the right edge and takes a shorter form
// rather than touch November's).
TEST(SliderScale, YearScaleNamesEveryMonthApartInTheLongestFormThatFits) {
    struct Case {
        double width;
        QLocale::FormatType form;
    } english[] = {{1200, QLocale::LongFormat},
                   {800, QLocale::ShortFormat},  // "November" and "December" would touch
                   {600, QLocale::ShortFormat},
                   {200, QLocale::NarrowFormat}};
    app::SliderScaleFormats formats = berlin();
    formats.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    for (const Case& c : english) {
        const SliderScale scale = app::layoutYearScale(c.width, 40, 25, formats, measure);
        ASSERT_EQ(scale.labels.size(), 12u) << c.width;
        EXPECT_EQ(scale.labels.back().text, formats.locale.monthName(12, c.form)) << c.width;
    }
    for (const QLocale::Language language :
         {QLocale::English, QLocale::German, QLocale::French, QLocale::Italian, QLocale::Dutch,
          QLocale::Polish, QLocale::Russian, QLocale::Spanish, QLocale::Swedish}) {
        formats.locale = QLocale(language);
        for (const double width : {220.0, 300.0, 450.0, 640.0, 900.0, 1200.0}) {
            SCOPED_TRACE(formats.locale.name().toStdString() + " " + std::to_string(width));
            const SliderScale scale = app::layoutYearScale(width, 40, 25, formats, measure);
            ASSERT_EQ(scale.labels.size(), 12u);
            for (size_t i = 0; i < scale.labels.size(); ++i) {
                const app::SliderScaleLabel& label = scale.labels[i];
                EXPECT_GE(label.x, 0);
                EXPECT_LE(label.x + measure(label.text).width(), width);
                if (i > 0) {
                    const app::SliderScaleLabel& before = scale.labels[i - 1];
                    EXPECT_GE(label.x - (before.x + measure(before.text).width()), 6)
                        << before.text.toStdString() << " touches " << label.text.toStdString();
                }
            }
        }
    }
}

// MARK: the slider's value under a touch

TEST(HVSliderValue, TrackEndsMapToTheRangeAndBeyondIsClamped) {
    const float h = 14, t = 380;
    struct Case {
        float x, minimum, maximum, expected;
    } cases[] = {{h, 0, 1, 0},        {t - h, 0, 1, 1}, {0, 0, 1, 0},         {t, 0, 1, 1},
                 {t / 2, 0, 1, 0.5f}, {t - h, 0, 2, 2}, {h, 0.25f, 1, 0.25f}, {t / 2, 0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(HVSlider::valueForTouch(c.x, h, t, c.minimum, c.maximum, false), c.expected,
                    1e-6)
            << c.x << " in " << c.minimum << ".." << c.maximum;
}

TEST(HVSliderValue, TrackNoWiderThanTheThumbGivesTheMinimum) {
    for (float t : {28.0f, 20.0f, 0.0f}) {
        const float v = HVSlider::valueForTouch(10, 14, t, 0, 1, false);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, 0.0f) << t;
    }
}

TEST(HVSliderValue, ClimateViewSnapsToTwelveValues) {
    const float h = 14, t = 380;
    std::set<float> seen;
    for (float x = 0; x <= t; x += 0.5f) {
        const float v = HVSlider::valueForTouch(x, h, t, 0, 1, true);
        const float month = v * 11;
        EXPECT_NEAR(month, std::round(month), 1e-5) << x;
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(*seen.begin(), 0.0f);
    EXPECT_EQ(*seen.rbegin(), 1.0f);
    EXPECT_NEAR(HVSlider::nearestMonth(0.45f), 5.0f / 11, 1e-6);
    EXPECT_NEAR(HVSlider::nearestMonth(0.5f), 6.0f / 11, 1e-6);  // 5.5 rounds up
    EXPECT_NEAR(HVSlider::nearestMonth(0.52f), 6.0f / 11, 1e-6);
}

TEST(HVSliderValue, ScrubbingSlowsWithDistance) {
    EXPECT_EQ(HVSlider::scrubbingSpeedForDistance(0), 1.0f);
    EXPECT_EQ(HVSlider::scrubbingSpeedForDistance(-49), 1.0f);
    EXPECT_EQ(HVSlider::scrubbingSpeedForDistance(50), 0.5f);
    EXPECT_EQ(HVSlider::scrubbingSpeedForDistance(150), 0.25f);
    EXPECT_EQ(HVSlider::scrubbingSpeedForDistance(300), 0.1f);
}

// MARK: the widget

void mouse(QWidget* widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(HVSliderWidget, ScaleSpansTheWidgetWithTheTrackEndsInset) {
    apptest::widgetsApp();
    HVSlider slider;
    slider.resize(400, 44);
    slider.show();
    EXPECT_EQ(slider.annotationsView()->geometry(), QRect(0, 0, 400, 44));
    EXPECT_EQ(slider.annotationsView()->offset(), 24.0f);
    EXPECT_EQ(slider.sliderBounds(), QRectF(10, 1, 380, 42));
    EXPECT_NEAR(slider.convertTouchXPositionToValue(14), 0.0f, 1e-6);
    EXPECT_NEAR(slider.convertTouchXPositionToValue(366), 1.0f, 1e-6);
}

TEST(HVSliderWidget, PressMovesTheValueAndReleaseSnapsToAMonth) {
    apptest::widgetsApp();
    HVSlider slider;
    slider.resize(400, 44);
    int changes = 0, downs = 0, ups = 0;
    QObject::connect(&slider, &HVSlider::valueChanged, [&](float) { ++changes; });
    QObject::connect(&slider, &HVSlider::touchDown, [&] { ++downs; });
    QObject::connect(&slider, &HVSlider::touchUp, [&] { ++ups; });

    // The middle of the track.
    mouse(&slider, QEvent::MouseButtonPress, QPointF(10 + 190, 22));
    EXPECT_NEAR(slider.value(), 0.5f, 1e-6);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(downs, 1);
    // A drag along the track follows the pointer; far below it, a tenth as fast.
    mouse(&slider, QEvent::MouseMove, QPointF(10 + 190 + 35.2f, 22));
    EXPECT_NEAR(slider.value(), 0.6f, 1e-5);
    mouse(&slider, QEvent::MouseMove, QPointF(10 + 190 + 35.2f + 35.2f, 22 + 300));
    EXPECT_NEAR(slider.value(), 0.61f, 1e-5);
    mouse(&slider, QEvent::MouseButtonRelease, QPointF(10 + 260, 322));
    EXPECT_EQ(ups, 1);
    EXPECT_NEAR(slider.value(), 0.61f, 1e-5);  // no snapping outside the climate view

    slider.setJumpToNearestMonth(true);
    mouse(&slider, QEvent::MouseButtonPress, QPointF(10 + 200, 22));
    mouse(&slider, QEvent::MouseButtonRelease, QPointF(10 + 200, 22));
    EXPECT_NEAR(slider.value() * 11, std::round(slider.value() * 11), 1e-5);
}

// Day names never touch: whatever hour the range starts at, on a tablet's long bar with full
// names and on a phone's short one, each name ends a gap before the next begins; and the start
// of the bar always has a day name near it.
TEST(SliderScale, DayNamesKeepAGapAndTheStartIsNamed) {
    const struct {
        const char* name;
        double width;
        bool longNames;
    } bars[] = {{"tablet", 940, true}, {"phone", 380, false}};
    for (const auto& bar : bars) {
        app::SliderScaleFormats formats = berlin();
        formats.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        formats.longDayNames = bar.longNames;
        for (const double hours : {24.0, 36.0, 120.0}) {
            for (int hour = 0; hour < 24; ++hour) {
                const double start = sliderTime(2026, 12, 15, hour, 0, formats.timeZone);
                const SliderScale scale = app::layoutWeekScale(start, start + hours * 3600,
                                                               bar.width, 40, 25, formats, measure);
                std::vector<app::SliderScaleLabel> days;
                for (const app::SliderScaleLabel& label : scale.labels)
                    if (label.y == 0) days.push_back(label);
                SCOPED_TRACE(std::string(bar.name) + " from " + std::to_string(hour) + ":00 for " +
                             std::to_string(int(hours)) + " h");
                ASSERT_FALSE(days.empty());
                for (size_t i = 1; i < days.size(); ++i)
                    EXPECT_GE(days[i].x - (days[i - 1].x + measure(days[i - 1].text).width()), 6)
                        << days[i - 1].text.toStdString() << " touches "
                        << days[i].text.toStdString();
                // A name within the first sixth of the bar.
                EXPECT_LE(days.front().x, bar.width / 6) << days.front().text.toStdString();
            }
        }
    }
}

TEST(HVSliderWidget, ProgrammaticValuesAreClampedAndSilent) {
    apptest::widgetsApp();
    HVSlider slider;
    int changes = 0;
    QObject::connect(&slider, &HVSlider::valueChanged, [&](float) { ++changes; });
    slider.setValue(1.5f);
    EXPECT_EQ(slider.value(), 1.0f);
    slider.setValue(-0.5f, true);
    EXPECT_EQ(slider.value(), 0.0f);
    slider.setValue(std::nanf(""));
    EXPECT_EQ(slider.value(), 0.0f);
    EXPECT_EQ(changes, 0);
}

TEST(HVSliderAnnotationsDates, ChangesWithinSixtySecondsKeepTheStoredDate) {
    apptest::widgetsApp();
    HVSliderAnnotations view;
    const double start = 1.78e9, end = start + 5 * kDay;
    view.setStartDate(start);
    view.setEndDate(end);
    EXPECT_EQ(view.redrawRequests(), 2);
    struct Case {
        double shift;
        bool redraws;
    } cases[] = {{30, false}, {-60, false}, {60, false}, {60.5, true}, {-61, true}};
    for (const Case& c : cases) {
        const int before = view.redrawRequests();
        const double stored = *view.startDate();
        view.setStartDate(stored + c.shift);
        EXPECT_EQ(view.redrawRequests() - before, c.redraws ? 1 : 0) << c.shift;
        EXPECT_EQ(*view.startDate(), c.redraws ? stored + c.shift : stored) << c.shift;
    }
    // The slider hands its range to its own scale: the same range again, or one moved by less
    // than the tolerance, changes nothing there; a longer one redraws it.
    HVSlider slider;
    HVSliderAnnotations& scale = *slider.annotationsView();
    slider.setStartDate(start, end);
    EXPECT_EQ(scale.redrawRequests(), 2);
    slider.setStartDate(start, end);
    slider.setStartDate(start + 30, end - 30);
    EXPECT_EQ(scale.redrawRequests(), 2);
    EXPECT_EQ(scale.startDate(), start);
    slider.setStartDate(start, end + 3600);
    EXPECT_EQ(scale.redrawRequests(), 3);
    EXPECT_EQ(scale.endDate(), end + 3600);
}

// At the height it asks for, the slider's thumb covers no label of its scale, wherever it is:
// at the start of a short phone week (its first day named, a time just after the start) and of
// a tablet's, and at the year's months.
TEST(HVSliderWidget, TheThumbCoversNoLabelWhereverItIs) {
    apptest::widgetsApp();
    const double start =
        QDateTime(QDate(2026, 12, 16), QTime(17, 10), QTimeZone::utc()).toMSecsSinceEpoch() /
        1000.0;
    for (const bool phone : {true, false}) {
        for (const double days : {3.0, 400.0}) {
            SCOPED_TRACE(std::string(phone ? "phone" : "tablet") + ", " + std::to_string(days));
            HVSlider slider;
            slider.resize(phone ? 398 : 963, slider.sizeHint().height());
            SliderScaleFormats formats;
            formats.locale = QLocale(QLocale::German);
            formats.timeZone = QTimeZone::utc();
            formats.longDayNames = !phone;
            HVSliderAnnotations& view = *slider.annotationsView();
            view.setFormats(formats);
            slider.setStartDate(start, start + days * kDay);
            const SliderScale scale = view.scale();
            ASSERT_FALSE(scale.labels.empty());
            // The thumb's disc and its rim, along the whole track.
            const double half = HVSlider::kThumbWidth / 2.0 + 0.5;
            slider.setValue(0.0f);
            const QPointF first = slider.thumbCentre();
            slider.setValue(1.0f);
            const QRectF path(first.x() - half, first.y() - half,
                              slider.thumbCentre().x() - first.x() + 2 * half, 2 * half);
            for (const SliderScaleLabel& label : scale.labels) {
                // However wide the label is: over the track, only its height counts.
                const QRectF drawn = QRectF(label.x, label.y, slider.width(), view.labelHeight())
                                         .translated(view.pos());
                EXPECT_FALSE(drawn.intersects(path))
                    << label.text.toStdString() << " at " << drawn.y() << " to " << drawn.bottom()
                    << ", the thumb " << path.y() << " to " << path.bottom();
            }
        }
    }
}

TEST(HVSliderAnnotationsDates, NoScaleUntilBothDatesAreSet) {
    apptest::widgetsApp();
    HVSliderAnnotations view;
    view.resize(400, 44);
    EXPECT_EQ(view.scale().kind, SliderScale::Kind::None);
    view.setStartDate(1.78e9);
    EXPECT_EQ(view.scale().kind, SliderScale::Kind::None);
    view.setEndDate(1.78e9 + 2 * kDay);
    EXPECT_EQ(view.scale().kind, SliderScale::Kind::Week);
}

}  // namespace
