/*
 * Tests an analogue clock with a text label at two levels: plain functions that turn a moment into
 * hand positions, text, next update and layout, and the widget that draws and animates them. The
 * widget tests run on a fake wall clock and on single-colour images, so a test moves time by hand,
 * then reads the clock's shown values or the pixels of a rendering. Hand positions are fractions
 * of a full clockwise turn from twelve. Order matters: a clock that has been rendered animates the
 * next minute, while one not yet rendered jumps to it. One test arms real system timers and
 * inspects them through Linux's /proc.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Dispatch.h"
#include "screens/clock/ClockFace.h"
#include "screens/clock/HVClock.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace screens;
using screenstest::FakeWallClock;

QDateTime clockTime(int hour, int minute, int second, int msec = 0) {
    return QDateTime(QDate(2013, 8, 8), QTime(hour, minute, second, msec), Qt::UTC);
}

// Fixed so that the expected texts, such as "14:45" in 24-hour form, don't depend on the locale of
// the machine running the tests.
const QLocale kBritish(QLocale::English, QLocale::UnitedKingdom);

// Hours count modulo twelve: 14 leaves 2, and 2/12 is 1/6 of a turn, while 45 minutes are 45/60 =
// 0.75. The 20 seconds passed in with each case must not show in either hand.
TEST(ClockFace, ReadingsTurnTheHandsClockwiseFromTwelve) {
    struct Case {
        int hour, minute;
        double hourTurns, minuteTurns;
        const char* text;
    } cases[] = {
        {14, 45, 1.0 / 6, 0.75, "14:45"}, {0, 0, 0, 0, "00:00"},
        {12, 0, 0, 0, "12:00"},           {23, 59, 11.0 / 12, 59.0 / 60, "23:59"},
        {9, 30, 0.75, 0.5, "09:30"},  // the hour hand moves by whole hours
    };
    for (const Case& c : cases) {
        const ClockReading reading =
            clockReading(clockTime(c.hour, c.minute, 20), QTimeZone::utc(), kBritish);
        EXPECT_DOUBLE_EQ(reading.hourTurns, c.hourTurns) << c.text;
        EXPECT_DOUBLE_EQ(reading.minuteTurns, c.minuteTurns) << c.text;
        EXPECT_EQ(reading.text, QLatin1String(c.text));
    }
    // A short format with seconds loses them: the clock changes once a minute.
    EXPECT_EQ(clockReading(clockTime(14, 45, 20), QTimeZone::utc(), QLocale::c()).text,
              QStringLiteral("14:45"));
}

// The result is strictly later than the given moment, so exactly 10:01:00.000 yields 10:02 and
// re-arming from inside a firing can't hit the same minute twice. The last case carries over into
// the next day.
TEST(ClockFace, TheNextUpdateIsTheNextWholeMinute) {
    struct Case {
        QDateTime now, next;
    } cases[] = {
        {clockTime(10, 0, 59), clockTime(10, 1, 0)},
        {clockTime(10, 0, 59, 999), clockTime(10, 1, 0)},
        {clockTime(10, 1, 0), clockTime(10, 2, 0)},  // a timer firing on time arms the next minute
        {clockTime(10, 1, 0, 500), clockTime(10, 2, 0)},
        {clockTime(23, 59, 30), QDateTime(QDate(2013, 8, 9), QTime(0, 0), Qt::UTC)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextWholeMinute(c.now), c.next)
            << c.now.toString(Qt::ISODateWithMs).toStdString();
}

// Going from 59/60 to 0 is a plain difference of -59/60; adding a whole turn gives the shorter
// +1/60. At exactly half a turn both ways are equally long, and the last case settles it as
// clockwise, +0.5 and not -0.5.
TEST(ClockFace, HandsTurnTheShortWay) {
    struct Case {
        double from, to, turn;
    } cases[] = {
        {59.0 / 60, 0, 1.0 / 60},
        {0, 59.0 / 60, -1.0 / 60},
        {0.25, 0.5, 0.25},
        {0.75, 0.25, 0.5},
    };
    for (const Case& c : cases) EXPECT_NEAR(shortestTurn(c.from, c.to), c.turn, 1e-12);
}

// A tenth of the height 48 is 4.8, rounded to 5. The raised image ends at 43 and the label starts
// at 34, so the two overlap by 9 points.
TEST(ClockFace, ImagesRiseByATenthAndTheLabelLiesBelow) {
    const ClockLayout layout = clockLayout(QSizeF(60, 48));  // to whole points
    EXPECT_EQ(layout.imageRect, QRectF(0, -5, 60, 48));
    EXPECT_EQ(layout.labelRect, QRectF(0, 34, 60, 12));
}

// Images the clock is drawn from in these tests: a face of one colour per set, and hands as
// bars pointing to twelve from the centre.
constexpr int kSide = 100;
// The face of the black set is blue rather than black, so that black label text can be counted on
// it. Neither face colour is near white or black.
const QColor kFace(255, 0, 0), kBlackFace(0, 0, 255), kMinute(0, 255, 0), kHour(255, 255, 0);

QImage filled(QColor colour) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with uninitialised pixels, so the fill is needed even for a
    // transparent image.
    image.fill(colour);
    return image;
}

QImage hand(QColor colour) {
    QImage image = filled(Qt::transparent);
    // The bar runs from y = 4 down to the centre at y = 50, so it reaches 46 pixels out and covers
    // the probes the tests take at radius 30 and 40. The temporary painter ends with this
    // statement, before the image is returned.
    QPainter(&image).fillRect(QRectF(kSide / 2.0 - 3, 4, 6, kSide / 2.0 - 4), colour);
    return image;
}

struct ClockImages {
    std::set<QString> asked;
    // The returned function holds a pointer to this object, which must outlive any clock using it.
    // Faces match by exact name but hands by prefix, so both sets share the same hand colours.
    // Unknown names are recorded too and get a null image.
    ImageLookup lookup() {
        return [this](const QString& name) {
            asked.insert(name);
            if (name == QLatin1String("clock_face")) return filled(kFace);
            if (name == QLatin1String("clock_face_black")) return filled(kBlackFace);
            if (name.startsWith(QLatin1String("clock_big_hand"))) return hand(kMinute);
            if (name.startsWith(QLatin1String("clock_little_hand"))) return hand(kHour);
            return QImage();
        };
    }
};

// The constructor comes first because a QWidget can't be made without a QApplication. The fake
// clock and the images are members, so they outlive the clocks that test bodies hold as locals.
struct ClockFixture : ::testing::Test {
    ClockFixture() { screenstest::widgetsApp(); }

    std::unique_ptr<HVClock> makeClock(const QTimeZone& zone = QTimeZone::utc()) {
        auto clock = std::make_unique<HVClock>(HVClock::Environment{&wall, images.lookup()});
        clock->setLocale(kBritish);
        clock->setTimeZone(zone);
        // The same size as the test images, which lets the probes below count in image pixels.
        clock->resize(kSide, kSide);
        return clock;
    }

    // The colour drawn `radius` pixels from the hands' centre towards `turns` of a full turn.
    static QColor colourToward(const QImage& image, double turns, double radius) {
        const ClockLayout layout = clockLayout(QSizeF(kSide, kSide));
        const QPointF centre = layout.imageRect.center();
        const double angle = turns * 2 * M_PI;
        // Sine goes to x and the negated cosine to y because turns start at twelve and y grows
        // downwards. A quarter turn at radius 40 lands 40 pixels to the right of the centre, at
        // its height.
        return image.pixelColor(int(centre.x() + radius * std::sin(angle)),
                                int(centre.y() - radius * std::cos(angle)));
    }

    // Pixels of the label band over the face that are nearly `colour`.
    static int labelPixels(const QImage& image, QColor colour) {
        const ClockLayout layout = clockLayout(QSizeF(kSide, kSide));
        // The label hangs below the raised face, so only the part over the face is searched, where
        // the background colour is known.
        const QRectF band = layout.labelRect.intersected(layout.imageRect);
        int count = 0;
        for (int y = int(band.top()); y < int(band.bottom()); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The sum binds tighter than the comparison, so each pixel adds 1 or 0: 1 when its
                // three channel differences total less than 60, which lets slightly blended text
                // edges count.
                count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                             std::abs(c.blue() - colour.blue()) <
                         60;
            }
        return count;
    }

    FakeWallClock wall{clockTime(14, 45, 10)};
    ClockImages images;
};

TEST_F(ClockFixture, At1445TheHourHandPointsAtTwoAndTheMinuteHandAtNine) {
    auto clock = makeClock();
    EXPECT_EQ(clock->reading().text, QStringLiteral("14:45"));
    const QImage image = screenstest::renderedRgba(*clock);
    EXPECT_EQ(colourToward(image, 1.0 / 6, 30), kHour);
    EXPECT_EQ(colourToward(image, 0.75, 40), kMinute);
    EXPECT_EQ(colourToward(image, 0, 40), kFace);  // nothing points at twelve
    EXPECT_EQ(colourToward(image, 0.25, 40), kFace);
    EXPECT_GT(labelPixels(image, Qt::white), 10);
}

TEST_F(ClockFixture, AZoneNineHoursAheadTurnsTheHourHandAtOnce) {
    wall.advanceTo(clockTime(5, 45, 10).addDays(1));
    auto clock = makeClock();
    screenstest::renderedRgba(*clock);  // shown: only an animated change would turn slowly
    ASSERT_DOUBLE_EQ(clock->shownHourTurns(), 5.0 / 12);

    clock->setTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(clock->reading().text, QStringLiteral("14:45"));
    EXPECT_DOUBLE_EQ(clock->shownHourTurns(), 2.0 / 12);
    // Nine hours are 9/12 = 0.75 of a turn clockwise. The 1 is added because fmod keeps the sign
    // of its argument: 2/12 - 5/12 alone is -0.25.
    EXPECT_DOUBLE_EQ(std::fmod(clock->shownHourTurns() - 5.0 / 12 + 1, 1), 0.75);
    EXPECT_DOUBLE_EQ(clock->shownMinuteTurns(), 0.75);
    EXPECT_EQ(clock->handAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(colourToward(screenstest::renderedRgba(*clock), 1.0 / 6, 30), kHour);
}

// The expected text is worked out from the machine's own zone, so the test doesn't assume where it
// runs.
TEST_F(ClockFixture, AnUnknownZoneShowsTheSystemsTime) {
    auto clock = makeClock(QTimeZone("Asia/Tokyo"));
    clock->setTimeZone(QTimeZone("Nowhere/Unknown"));
    EXPECT_EQ(clock->timeZone(), QTimeZone::systemTimeZone());
    EXPECT_EQ(clock->reading().text,
              clockReading(wall.now(), QTimeZone::systemTimeZone(), kBritish).text);
    EXPECT_FALSE(clock->reading().text.isEmpty());
}

TEST_F(ClockFixture, MadeAt100059ItFirstUpdatesAt100100AndThenEveryMinute) {
    wall.advanceTo(clockTime(10, 0, 59).addDays(1));
    auto clock = makeClock();
    EXPECT_EQ(clock->reading().text, QStringLiteral("10:00"));
    EXPECT_EQ(wall.armedTimers(), 1);

    wall.advanceTo(clockTime(10, 0, 59, 999).addDays(1));
    EXPECT_TRUE(wall.fired().empty());
    EXPECT_EQ(clock->reading().text, QStringLiteral("10:00"));

    wall.advanceTo(clockTime(10, 1, 0).addDays(1));
    EXPECT_EQ(clock->reading().text, QStringLiteral("10:01"));
    // The new position shows at once, with no animation to step, because this clock was never
    // rendered.
    EXPECT_DOUBLE_EQ(clock->shownMinuteTurns(), 1.0 / 60);

    wall.advanceTo(clockTime(10, 3, 30).addDays(1));
    // The record of firings is cumulative: 10:01 from the step before, then 10:02 and 10:03 from
    // this one. Each firing arms one successor, so a single timer is left waiting.
    const std::vector<QDateTime> expected = {clockTime(10, 1, 0).addDays(1),
                                             clockTime(10, 2, 0).addDays(1),
                                             clockTime(10, 3, 0).addDays(1)};
    EXPECT_EQ(wall.fired(), expected);
    EXPECT_EQ(clock->reading().text, QStringLiteral("10:03"));
    EXPECT_EQ(wall.armedTimers(), 1);
}

// After a sleep of the machine the timer fires once, on waking, and the clock shows the time
// of the wake and waits for the next whole minute after it.
TEST_F(ClockFixture, AfterASleepTheClockShowsTheMinuteOfTheWake) {
    wall.advanceTo(clockTime(10, 0, 30).addDays(1));
    auto clock = makeClock();
    // The timer was armed for 10:01. One firing, recorded at the time of the wake, stands for all
    // the minutes slept through.
    wall.wakeAt(clockTime(10, 7, 10).addDays(1));
    EXPECT_EQ(wall.fired(), std::vector<QDateTime>{clockTime(10, 7, 10).addDays(1)});
    EXPECT_EQ(clock->reading().text, QStringLiteral("10:07"));
    wall.advanceTo(clockTime(10, 8, 0).addDays(1));
    EXPECT_EQ(wall.fired().back(), clockTime(10, 8, 0).addDays(1));
    EXPECT_EQ(clock->reading().text, QStringLiteral("10:08"));
}

// The system's timers are set for a moment of the real-time clock (which the kernel keeps
// across a sleep), not as a delay of the monotonic clock, which stands still while the
// machine sleeps: after a sleep a relative delay fired late by as long as the sleep.
TEST(SystemWallClock, TimersAreSetForAMomentOfTheRealTimeClock) {
    screenstest::widgetsApp();
    // The process's timer descriptors on the real-time clock, set absolute and watching for
    // the clock being set, by their time left in seconds.
    const auto wallTimers = [] {
        std::vector<double> left;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
            std::ifstream in(entry.path());
            const std::string info((std::istreambuf_iterator<char>(in)), {});
            // An entry has to show both marks to count. One that couldn't be read gives an empty
            // text and is skipped here as well.
            if (info.find("clockid: 0\n") == std::string::npos ||
                info.find("settime flags: 03\n") == std::string::npos)
                continue;
            const auto at = info.find("it_value: (");
            if (at == std::string::npos) continue;
            long seconds = 0, nanoseconds = 0;
            if (std::sscanf(info.c_str() + at, "it_value: (%ld, %ld)", &seconds, &nanoseconds) == 2)
                left.push_back(double(seconds) + nanoseconds / 1e9);
        }
        return left;
    };
    // The process may hold other such timers, so the test compares counts with this starting value
    // instead of expecting fixed numbers.
    const size_t before = wallTimers().size();
    // Declared before the timer, whose callback refers to both, so they outlive it.
    bool fired = false;
    QDateTime firedAt;
    auto timer = WallClock::system().makeTimer([&] {
        fired = true;
        firedAt = QDateTime::currentDateTimeUtc();
    });
    timer->startAt(QDateTime::currentDateTimeUtc().addSecs(1800));
    const std::vector<double> armed = wallTimers();
    // An assertion that stops the test, because the next line dereferences the largest element and
    // needs the list not to be empty.
    ASSERT_EQ(armed.size(), before + 1);
    EXPECT_NEAR(*std::max_element(armed.begin(), armed.end()), 1800, 60);

    // Moved to a moment just ahead, it fires then, not before.
    const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(200);
    timer->startAt(soon);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return fired; }, 10));
    // Only an early firing fails here; lateness is bounded just by the wait above.
    EXPECT_GE(firedAt, soon);
    timer.reset();
    EXPECT_EQ(wallTimers().size(), before) << "a destroyed timer is gone";
}

TEST_F(ClockFixture, AReleasedClockStopsItsTimer) {
    auto owner = std::make_unique<QWidget>();
    // Nothing owns the clock between the release and setParent; from then on Qt deletes it
    // together with its parent.
    HVClock* clock = makeClock().release();
    clock->setParent(owner.get());
    EXPECT_EQ(wall.liveTimers(), 1);

    owner.reset();  // the row or panel that held it goes
    EXPECT_EQ(wall.liveTimers(), 0);
    // Five minutes in milliseconds, well past the minute the timer was armed for, so a timer left
    // behind would have fired.
    wall.advanceBy(5 * 60 * 1000);
    EXPECT_TRUE(wall.fired().empty());
}

TEST_F(ClockFixture, AMinuteOnTheScreenTurnsTheMinuteHandForwardTheShortWay) {
    wall.advanceTo(clockTime(10, 59, 30));
    auto clock = makeClock();
    // Without this rendering the minute would jump and no animation would run.
    screenstest::renderedRgba(*clock);
    wall.advanceTo(clockTime(11, 0, 0));
    // The accessor gives a const pointer, but setting the time needs a mutable one. Stepping by
    // hand avoids waiting for real time to pass.
    QVariantAnimation* turn = const_cast<QVariantAnimation*>(clock->handAnimation());
    ASSERT_EQ(turn->state(), QAbstractAnimation::Running);
    EXPECT_EQ(turn->duration(), 300);

    turn->setCurrentTime(150);  // halfway: half a minute past 59, not half a turn back
    EXPECT_NEAR(clock->shownMinuteTurns(), 59.5 / 60, 1e-9);
    EXPECT_NEAR(clock->shownHourTurns(), 10.5 / 12, 1e-9);
    turn->setCurrentTime(300);
    EXPECT_EQ(turn->state(), QAbstractAnimation::Stopped);
    // 59/60 plus 1/60 is a whole turn, which is shown as 0 and not as 1.
    EXPECT_DOUBLE_EQ(clock->shownMinuteTurns(), 0);
    EXPECT_DOUBLE_EQ(clock->shownHourTurns(), 11.0 / 12);
}

TEST_F(ClockFixture, AHighlightedClockShowsItsBlackImagesAndText) {
    auto clock = makeClock();
    const QImage plain = screenstest::renderedRgba(*clock);
    clock->setHighlighted(true);
    const QImage highlighted = screenstest::renderedRgba(*clock);

    const std::set<QString> expected = {"clock_face",        "clock_face_black",
                                        "clock_big_hand",    "clock_big_hand_black",
                                        "clock_little_hand", "clock_little_hand_black"};
    EXPECT_EQ(images.asked, expected);
    EXPECT_EQ(colourToward(plain, 0.25, 40), kFace);
    EXPECT_EQ(colourToward(highlighted, 0.25, 40), kBlackFace);
    EXPECT_GT(labelPixels(plain, Qt::white), 10);
    // Exactly zero can be demanded because blended text edges can't mislead: a mix of white and
    // the red face keeps full red, far from black, and a mix of black and the blue face has no red
    // or green, far from white.
    EXPECT_EQ(labelPixels(plain, Qt::black), 0);
    EXPECT_GT(labelPixels(highlighted, Qt::black), 10);
    EXPECT_EQ(labelPixels(highlighted, Qt::white), 0);
    EXPECT_EQ(colourToward(highlighted, 1.0 / 6, 30), kHour);
}

}  // namespace
