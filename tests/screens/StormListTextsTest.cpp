/*
 * Checks the texts of a storm's row as plain strings, with no list or widget built. Small builders
 * make a storm or a sample holding just the fields a test needs, and StormListTexts turns these,
 * together with a string lookup, into the description, the metrics or the sentence for no storms.
 * The fixture sets the default locale and the resources directory before each test, and the
 * metrics also depend on the wind unit stored in the defaults.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "model/DataStore.h"
#include "platform/Paths.h"
#include "screens/storms/StormListTexts.h"
#include "tests/screens/ScreensTestSupport.h"

using namespace screens;
using app::HVStorm;
using app::HVStormSample;

namespace {

HVStorm stormIn(const QString& basin) {
    HVStorm storm;
    storm.setName("Ana");
    storm.setBasin(basin);
    return storm;
}

HVStormSample withStage(const QString& stage, int category) {
    HVStormSample s;
    s.setStage(stage);
    s.setCategory(category);
    return s;
}

HVStormSample withSpeeds(double wind, double gust, double speed) {
    HVStormSample s;
    s.setWind_kt(wind);
    s.setGust_kt(gust);
    s.setSpeed_kt(speed);
    return s;
}

// The app's English texts; unit labels from the source tree's bundle in English.
class StormListTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::paths::setResourcesDirectory(NUBI_SOURCE_DIR "/resources");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process and outlives the fixture, so it is reset
    // here lest later tests format with US English.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        platform::paths::setResourcesDirectory("");
    }

    // The unit goes in through the defaults because metricsForStorm takes no unit argument. Each
    // call overwrites the stored one, so one test can run through several units.
    QString metrics(const HVStormSample& s, int windUnit, const QLocale& locale) {
        defaults->setObject(windUnit, QString::fromLatin1(model::defaultskeys::kWind));
        return StormListTexts::metricsForStorm(stormIn("L"), s, *defaults, locale, strings);
    }

    StringLookup strings = screenstest::appStrings();
    screenstest::TempDefaults defaults;
};

}  // namespace

// Basin codes match exactly: lower case, a leading space or an unknown letter all fall back to
// Hurricane.
TEST_F(StormListTextsTest, HurricaneWordsByBasin) {
    const std::pair<QString, QString> cases[] = {
        {"W", "Category 3 Typhoon"},    {"WP", "Category 3 Typhoon"},
        {"A", "Category 3 Cyclone"},    {"B", "Category 3 Cyclone"},
        {"P", "Category 3 Cyclone"},    {"SH", "Category 3 Cyclone"},
        {"L", "Category 3 Hurricane"},  {"EP", "Category 3 Hurricane"},
        {"w", "Category 3 Hurricane"},  {"a", "Category 3 Hurricane"},
        {"", "Category 3 Hurricane"},   {"Ä", "Category 3 Hurricane"},
        {" W", "Category 3 Hurricane"},
    };
    for (const auto& [basin, text] : cases) {
        EXPECT_EQ(StormListTexts::descriptionForStorm(stormIn(basin), withStage("HU", 3), strings),
                  text)
            << basin.toStdString();
    }
}

// Each sample carries category 4 and a basin that would say Typhoon, so the expected texts show
// that both are ignored unless the stage is exactly "HU".
TEST_F(StormListTextsTest, WeakerStagesHaveNoCategory) {
    const std::pair<QString, QString> cases[] = {
        {"TD", "Tropical Depression"}, {"TS", "Tropical Storm"}, {"EX", "Tropical Storm"},
        {"", "Tropical Storm"},        {"hu", "Tropical Storm"},
    };
    for (const auto& [stage, text] : cases)
        EXPECT_EQ(StormListTexts::descriptionForStorm(stormIn("W"), withStage(stage, 4), strings),
                  text)
            << stage.toStdString();
}

TEST_F(StormListTextsTest, MetricsInTheUsersWindUnit) {
    const QLocale metric(QLocale::German, QLocale::Germany);
    const QLocale imperial(QLocale::English, QLocale::UnitedStates);
    // 30 kt is Beaufort 7, 40 kt Beaufort 8; 7 kt of motion are 12.96 km/h and 8.06 mph.
    const HVStormSample s = withSpeeds(30, 40, 7);
    struct Case {
        const char* name;
        int unit;
        QLocale locale;
        QString text;
    };
    // Apart from Beaufort, the locale is set against the unit to show that the stored unit wins.
    // For example, 30 kt is 55.56 km/h, shown as 56, and 34.52 mph, shown as 35.
    const Case cases[] = {
        {"Beaufort, metric", 0, metric, "Wind: 7 Bft\nGust: 8 Bft\nSpeed: 13 km/h"},
        {"Beaufort, imperial", 0, imperial, "Wind: 7 Bft\nGust: 8 Bft\nSpeed: 8 mph"},
        {"knots", 1, metric, "Wind: 30 kn\nGust: 40 kn\nSpeed: 7 kn"},
        {"km/h", 2, imperial, "Wind: 56 km/h\nGust: 74 km/h\nSpeed: 13 km/h"},
        {"mph", 4, metric, "Wind: 35 mph\nGust: 46 mph\nSpeed: 8 mph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(metrics(s, c.unit, c.locale), c.text);
    }
}

// The halves follow even numbers on purpose: rounding half to even would give 30 and 6 instead of
// 31 and 7.
TEST_F(StormListTextsTest, MetricsRoundHalfAwayFromZero) {
    EXPECT_EQ(metrics(withSpeeds(30.5, 40.49, 6.5), 1, QLocale()),
              "Wind: 31 kn\nGust: 40 kn\nSpeed: 7 kn");
}

// The format and the storm's word are looked up separately, so a table needs both keys; the number
// fills %d and the translated word %@.
TEST_F(StormListTextsTest, AGermanTableTranslates) {
    const platform::Localization german(
        QVariantMap{{"Category %d %@", "Kategorie %d %@"}, {"Typhoon", "Taifun"}});
    const StringLookup lookup = [&](const QString& key) { return german.localizedString(key); };
    EXPECT_EQ(StormListTexts::descriptionForStorm(stormIn("WP"), withStage("HU", 2), lookup),
              "Kategorie 2 Taifun");
}

TEST_F(StormListTextsTest, TheNoStormsSentence) {
    EXPECT_EQ(StormListTexts::noStormsText(strings),
              "There are currently no tropical storms on rampage.");
}
