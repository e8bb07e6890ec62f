#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSequentialAnimationGroup>
#include <climits>

#include "model/PluviMapping.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "screens/windarrow/HVWindpfeil.h"
#include "screens/windarrow/WindArrowRules.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace screens;
using model::PluviMapping;

// The symbol set's own images, read from the source tree.
ImageLookup symbolSetImages() {
    return [](const QString& name) {
        return QImage(QStringLiteral(NUBI_SOURCE_DIR "/resources/symbols_0.bundle/") + name +
                      QStringLiteral(".png"));
    };
}

class HVWindpfeilTest : public ::testing::Test {
protected:
    HVWindpfeil::Environment environment() {
        return {screenstest::appStrings(), symbolSetImages(), &*defaults_, {}};
    }

    QApplication& app_ = screenstest::widgetsApp();
    screenstest::ScopedDefaultLocale english_{QLocale(QLocale::English, QLocale::UnitedStates)};
    screenstest::TempDefaults defaults_;
};

TEST_F(HVWindpfeilTest, TheSameDirectionRelabelsAndTurnsOnce) {
    HVWindpfeil arrow(environment());
    arrow.resize(64, 64);
    arrow.setAutoCreateLabels(true);
    arrow.setWindSpeed("10 km/h");
    arrow.setDirection(90);
    ASSERT_TRUE(arrow.labelView());
    EXPECT_EQ(arrow.labelView()->text(), "E\n10");
    EXPECT_EQ(arrow.windPfeil()->angle(), 90);

    // Again with the same direction: neither the label nor the turn is touched.
    arrow.setWindSpeed("20 km/h");
    arrow.windPfeil()->setAngle(0);
    arrow.doubleTap();
    EXPECT_TRUE(arrow.windPfeil()->isHidden());
    arrow.setDirection(90);
    EXPECT_EQ(arrow.labelView()->text(), "E\n10");
    EXPECT_EQ(arrow.windPfeil()->angle(), 0);
    // ... but the arrow is refreshed: the double tap's hiding ends with the next direction.
    EXPECT_FALSE(arrow.windPfeil()->isHidden());
    EXPECT_FALSE(arrow.windBg()->isHidden());
    EXPECT_TRUE(arrow.labelView()->isHidden());

    arrow.setDirection(181.7);
    EXPECT_EQ(arrow.labelView()->text(), "S\n20");
    EXPECT_EQ(arrow.windPfeil()->angle(), 181);
}

TEST_F(HVWindpfeilTest, SpeedTextsGiveTheirLeadingInteger) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"15 km/h", 15},          {"-", 0},     {"", 0},
                 {"  7 Bft", 7},           {"+3", 3},    {"-5", -5},
                 {"3.7 m/s", 3},           {"kn 12", 0}, {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(leadingIntegerValue(c.text), c.value) << c.text;

    HVWindpfeil arrow(environment());
    arrow.setNumSpeed(12.5);
    arrow.setWindSpeed("-");
    EXPECT_EQ(arrow.numSpeed(), 0.0);
    EXPECT_EQ(arrow.windSpeedLabel()->text(), "-");
    EXPECT_EQ(arrow.windSpeedLabel()->accessibleName(), "-");
    arrow.setWindSpeedMax("31 kn");
    EXPECT_EQ(arrow.numSpeedMax(), 31.0);
    EXPECT_EQ(arrow.windSpeedMaxLabel()->text(), "31 kn");
}

TEST_F(HVWindpfeilTest, VariableAndCalmWindsAndTheirPointer) {
    const QString variable = PluviMapping::windStringForSector(PluviMapping::kSectorVariable);
    ASSERT_EQ(variable, "Var.");  // the English text of "Rot."
    const struct {
        const char* speedText;
        double direction;
        const char* label;
        bool pointer;
    } cases[] =
        {
            {"10 kn", 990, "Var.\n10", false}, {"0 kn", 45, "-\n0", true},
            {"-", 45, "-\n0", true},           {"5 kn", 0, "N\n5", true},
            {"5 kn", -9999, "E\n5", false},  // a missing direction shows no pointer
        };
    for (const auto& c : cases) {
        HVWindpfeil arrow(environment());
        arrow.setAutoCreateLabels(true);
        arrow.setWindSpeed(c.speedText);
        arrow.setDirection(c.direction);
        EXPECT_EQ(arrow.labelView()->text(), c.label) << c.direction;
        EXPECT_EQ(!arrow.windPfeil()->isHidden(), c.pointer) << c.direction;
    }
}

TEST_F(HVWindpfeilTest, WithoutAutoCreateNothingIsMadeLazily) {
    HVWindpfeil bare(environment(), HVWindpfeil::Subviews::FromOwner);
    bare.setWindSpeed("10 kn");
    bare.setDirection(90);
    EXPECT_TRUE(bare.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(bare.direction(), 90.0);
    EXPECT_TRUE(bare.testAttribute(Qt::WA_TransparentForMouseEvents));  // no taps

    // The owner's views: a gust caption is labelled, units follow the setting.
    defaults_->setInteger(PluviMapping::KilometresPerHour, "wind");
    auto* caption = new QLabel;
    bare.setWindSpeedMaxDescLabel(caption);
    EXPECT_EQ(caption->text(), "Gusts");
    auto* units = new QLabel;
    bare.setWindSpeedUnitsLabel(units);
    bare.setWindSpeed("12 km/h");
    EXPECT_EQ(units->text(), PluviMapping::windUnitForUnit(PluviMapping::KilometresPerHour));
    EXPECT_EQ(units->parentWidget(), &bare);
}

TEST_F(HVWindpfeilTest, ReplacingASubviewKeepsItsPlaceInTheStack) {
    HVWindpfeil arrow(environment());
    const QList<QWidget*> before = arrow.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(before.size(), 4);  // plate, pointer, speed, gust
    ASSERT_EQ(before[1], arrow.windPfeil());
    QPointer<RotatedImageView> old = arrow.windPfeil();

    auto* pointer = new RotatedImageView;
    arrow.setWindPfeil(pointer);
    const QList<QWidget*> after = arrow.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0], arrow.windBg());
    EXPECT_EQ(after[1], pointer);
    EXPECT_EQ(arrow.windPfeil(), pointer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    // Setting the same view again changes nothing.
    arrow.setWindPfeil(pointer);
    EXPECT_EQ(arrow.windPfeil(), pointer);
    arrow.setDirection(45);
    EXPECT_EQ(pointer->angle(), 45);
}

// On the point panel's 64-point plate the speed stays clear of the rim and its ticks, which
// reach a fifth of the side in from each edge: a speed with its unit goes over two lines where
// one line would be too small to read. What is read out stays the one line.
TEST_F(HVWindpfeilTest, TheSpeedStaysInsideTheRim) {
    HVWindpfeil arrow(environment());
    arrow.resize(64, 64);
    for (const char* speed : {"21 km/h", "130 km/h", "5 Bft", "12 m/s", "-"}) {
        SCOPED_TRACE(speed);
        arrow.setWindSpeed(QString::fromUtf8(speed));
        QLabel* label = arrow.windSpeedLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->accessibleName(), QString::fromUtf8(speed));
        EXPECT_EQ(label->text().split(u'\n').join(u' '), QString::fromUtf8(speed));
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split(u'\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), 64 - 2 * 64 / 5) << line.toStdString();
        EXPECT_GE(label->font().pointSize(), 8);
    }
}

TEST_F(HVWindpfeilTest, TheScreenReaderHearsTheShownSpeed) {
    defaults_->setInteger(PluviMapping::Beaufort, "wind");
    HVWindpfeil::Environment withReader = environment();
    bool readerRunning = false;
    withReader.screenReaderRunning = [&] { return readerRunning; };
    HVWindpfeil arrow(withReader);
    arrow.setWindSpeed("5 Bft");
    arrow.setDirection(90);
    EXPECT_EQ(arrow.windPfeil()->accessibleName(), "");  // only while a reader runs
    readerRunning = true;
    arrow.setDirection(270);
    // Not "2 Bft": the 5 of the text is not knots to convert again.
    EXPECT_EQ(arrow.windPfeil()->accessibleName(), "Wind: 270 degrees 5 Bft");
}

// Runs the main loop until everything queued so far is posted: the queue posts in order, so
// once a later notification is through, so is all before it.
bool drainNotificationQueue() {
    bool through = false;
    const platform::ObserverToken marker =
        platform::NotificationCenter::defaultCenter().addObserver(
            "HVWindpfeilTestMarker", nullptr,
            [&](const platform::Notification&) { through = true; });
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        {"HVWindpfeilTestMarker", nullptr, {}});
    return platform::runMainLoopUntil([&] { return through; }, 10);
}

TEST_F(HVWindpfeilTest, ADoubleTapHidesPointerAndPlateAndSaysSo) {
    ASSERT_TRUE(drainNotificationQueue());  // what earlier tests left waiting
    HVWindpfeil arrow(environment());
    int posted = 0;
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        kHVArrowSettingChanged, &arrow, [&](const platform::Notification&) { ++posted; });
    arrow.doubleTap();
    EXPECT_TRUE(arrow.windPfeil()->isHidden());
    EXPECT_TRUE(arrow.windBg()->isHidden());
    arrow.doubleTap();  // coalesced with the first
    EXPECT_FALSE(arrow.windPfeil()->isHidden());
    EXPECT_FALSE(arrow.windBg()->isHidden());
    EXPECT_EQ(posted, 0);  // as soon as possible, not at once
    ASSERT_TRUE(drainNotificationQueue());
    EXPECT_EQ(posted, 1);
}

TEST_F(HVWindpfeilTest, AnAnimatedTurnSwingsAboutTheDirectionAndSettles) {
    HVWindpfeil arrow(environment());
    arrow.setDirection(100, true);
    QSequentialAnimationGroup* swing = arrow.swing();
    ASSERT_TRUE(swing);
    swing->setCurrentTime(250);
    EXPECT_NEAR(arrow.windPfeil()->angle(), 105, 1e-9);
    swing->setCurrentTime(250 + 2000);  // one leg
    EXPECT_NEAR(arrow.windPfeil()->angle(), 95, 1e-9);
    swing->setCurrentTime(250 + 4000);  // and back
    EXPECT_NEAR(arrow.windPfeil()->angle(), 105, 1e-9);
    swing->setCurrentTime(250 + 22000);  // eleven legs end on the far side
    EXPECT_NEAR(arrow.windPfeil()->angle(), 95, 1e-9);
    swing->setCurrentTime(swing->totalDuration());
    EXPECT_NEAR(arrow.windPfeil()->angle(), 100, 1e-9);
    EXPECT_EQ(arrow.swing(), nullptr);

    // A direction arriving while swinging out puts the pointer straight onto it.
    arrow.setDirection(200, true);
    arrow.swing()->setCurrentTime(100);
    arrow.setDirection(10);
    EXPECT_EQ(arrow.swing(), nullptr);
    EXPECT_EQ(arrow.windPfeil()->angle(), 10);
}

TEST_F(HVWindpfeilTest, ThePointerIsPaintedDownwindOnThePlate) {
    auto whiteAt = [](const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    HVWindpfeil arrow(environment());
    arrow.resize(128, 128);
    arrow.setAutoFillBackground(true);
    QPalette palette = arrow.palette();
    palette.setColor(QPalette::Window, Qt::black);
    arrow.setPalette(palette);
    ASSERT_FALSE(arrow.windPfeil()->image().isNull());
    ASSERT_FALSE(arrow.windBg()->image().isNull());

    // A north wind blows south: the pointer sits at the bottom of the plate's rim.
    arrow.setDirection(0);
    QImage image = screenstest::renderedRgba(arrow);
    EXPECT_TRUE(whiteAt(image, 64, 121));
    EXPECT_FALSE(whiteAt(image, 7, 64));
    const QColor plate = image.pixelColor(64, 30);  // the dark plate, above the speed text
    EXPECT_LT(plate.red() + plate.green() + plate.blue(), 200);
    EXPECT_GT(plate.blue(), plate.red());

    // An east wind blows west.
    arrow.setDirection(90);
    image = screenstest::renderedRgba(arrow);
    EXPECT_FALSE(whiteAt(image, 64, 121));
    EXPECT_TRUE(whiteAt(image, 7, 64));
}

}  // namespace
