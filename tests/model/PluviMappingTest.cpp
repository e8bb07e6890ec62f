/*
 * Pins down PluviMapping's unit conversions, labels, display texts and weather formulas with
 * inputs and expected results. The value -9999 stands for a missing measurement: conversions hand
 * it on unscaled and formatters turn it into "-". Labels and decimal separators depend on the
 * default QLocale, and translations on the resources directory. Both are process-wide, so the
 * fixture sets them before a test and resets them afterwards. Tests that need another language
 * switch the locale themselves and rely on that reset.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/LocationResult.h"
#include "model/PluviMapping.h"
#include "platform/Localization.h"
#include "platform/Paths.h"
#include "tests/support/TestDates.h"

using model::PluviMapping;

namespace {

// The mark for "no value". It is an ordinary number, so it can be compared with ==, but any
// arithmetic on it gives a plausible-looking wrong result.
constexpr double kMissing = -9999;

// English labels and a point as decimal separator unless a test says otherwise.
class Units : public ::testing::Test {
protected:
    // The tables come from the source tree, so the tests need no installed resources.
    void SetUp() override {
        platform::paths::setResourcesDirectory(NUBI_SOURCE_DIR "/resources");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs after a failed assertion too, so a locale set inside a test does not leak into the next
    // one. It goes back to the C locale, not to whatever was set before.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        platform::paths::setResourcesDirectory("");
    }
};

using testsupport::utc;

}  // namespace

TEST_F(Units, BeaufortBounds) {
    const struct {
        double knots, force;
    } cases[] = {{0, 0},         {0.99, 0},  {1, 1},    {3, 1},           {3.01, 2},
                 {6, 2},         {6.5, 3},   {10, 3},   {15, 4},          {21, 5},
                 {27, 6},        {33, 7},    {40, 8},   {47, 9},          {55, 10},
                 {63, 11},       {63.5, 12}, {500, 12}, {-0.5, kMissing}, {-9999, kMissing},
                 {NAN, kMissing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knots);
        EXPECT_EQ(PluviMapping::mapKnotsToUnit(PluviMapping::Beaufort, c.knots), c.force);
    }
}

// Unit 2 is km/h (10 * 1.852 = 18.52), unit 3 is m/s with the rounded factor 0.52, and unit 4 is
// mph. Unknown units such as 7 and -3 leave the knots as they are. A missing speed must not be
// scaled: in km/h it would become -18518.148, which no later check would recognise.
TEST_F(Units, WindSpeedUnits) {
    const struct {
        int unit;
        double knots, out;
    } cases[] = {{1, 10, 10},
                 {2, 10, 18.52},
                 {3, 10, 5.2},
                 {4, 10, 11.5077945},
                 {7, 10, 10},
                 {-3, 10, 10},
                 {2, kMissing, kMissing},
                 {3, kMissing, kMissing},
                 {4, kMissing, kMissing},
                 {1, kMissing, kMissing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_NEAR(PluviMapping::mapKnotsToUnit(c.unit, c.knots), c.out, 1e-9);
    }
}

// Units are 0 for Celsius, 1 for Fahrenheit and 2 for Kelvin. The last case has two unknown units
// and returns the value unchanged.
TEST_F(Units, Temperatures) {
    const struct {
        double value;
        unsigned in, out;
        double expected;
    } cases[] = {{0, 0, 2, 273.15},   {300, 2, 0, 26.85}, {32, 1, 0, 0},    {100, 0, 1, 212},
                 {212, 1, 2, 373.15}, {273.15, 2, 1, 32}, {-40, 1, 0, -40}, {21, 7, 9, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(PluviMapping::mapTemperature(c.value, c.in, c.out), c.expected, 1e-9);
    }
    // Without the guard, -9999 from Celsius to Kelvin would give -9725.85 and pass for a reading.
    for (unsigned in : {0u, 1u, 2u})
        for (unsigned out : {0u, 1u, 2u})
            EXPECT_EQ(PluviMapping::mapTemperature(kMissing, in, out), kMissing);
    // The single converters are public as well, so they need to keep the mark on their own.
    EXPECT_EQ(PluviMapping::celsiusToFahrenheit(kMissing), kMissing);
    EXPECT_EQ(PluviMapping::fahrenheitToCelsius(kMissing), kMissing);
    EXPECT_EQ(PluviMapping::celsiusToKelvin(kMissing), kMissing);
    EXPECT_EQ(PluviMapping::kelvinToCelsius(kMissing), kMissing);
}

// Unknown units return the input untouched, which is why those lines compare exactly while the
// converted values get a tolerance.
TEST_F(Units, PressureLengthsAndDistances) {
    EXPECT_NEAR(PluviMapping::mapHpaToUnit(1, 1013.25), 29.921, 0.001);
    EXPECT_NEAR(PluviMapping::mapHpaToUnit(2, 1013.25), 760.0, 0.001);
    EXPECT_EQ(PluviMapping::mapHpaToUnit(0, 1013.25), 1013.25);
    EXPECT_EQ(PluviMapping::mapHpaToUnit(5, 1013.25), 1013.25);
    EXPECT_NEAR(PluviMapping::mapMMToUnit(1, 25.4), 1.0, 1e-9);
    EXPECT_EQ(PluviMapping::mapMMToUnit(0, 25.4), 25.4);
    EXPECT_NEAR(PluviMapping::mapMetersToUnit(1, 0.3048), 1.0, 1e-9);
    EXPECT_EQ(PluviMapping::mapMetersToUnit(3, 0.3048), 0.3048);
    EXPECT_DOUBLE_EQ(PluviMapping::kmToMiles(1.609344), 1.0);
}

// Only angles above 360 are reduced, and multiples of 360 end at a full turn, not at 0: 720 gives
// 2 pi, while 360.5 gives half a degree. Negative angles are not reduced at all, so -720 stays -4
// pi. 3600090 is 10000 turns plus 90 degrees.
TEST_F(Units, RadiansReduceOnceAboveAFullTurn) {
    const double pi = std::numbers::pi;
    const struct {
        double degrees, radians;
    } cases[] = {{90, pi / 2},  {360, 2 * pi},  {360.5, 0.5 * pi / 180}, {720, 2 * pi},
                 {450, pi / 2}, {-90, -pi / 2}, {-720, -4 * pi},         {3600090, pi / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(PluviMapping::radians(c.degrees), c.radians, 1e-12);
    }
    // At this size the remainder depends on the exact binary value, so only the range above 0 and
    // up to 2 pi is checked.
    const double huge = PluviMapping::radians(1e300);
    EXPECT_GT(huge, 0);
    EXPECT_LE(huge, 2 * pi);
    // Infinity has no remainder, so the result is NaN rather than some arbitrary angle.
    EXPECT_TRUE(std::isnan(PluviMapping::radians(INFINITY)));
    EXPECT_TRUE(std::isnan(PluviMapping::radians(NAN)));
    EXPECT_DOUBLE_EQ(model::DegreesToRadians(180.f), pi);
    // The argument is a float, so the expected value must carry the same rounding of pi; a plain
    // 180 would differ.
    EXPECT_DOUBLE_EQ(model::RadiansToDegrees(float(pi)), double(float(pi)) * 180 / pi);
}

// An unknown unit falls back to a default label. That is unit 0 for temperature, pressure,
// precipitation and altitude, but knots, unit 1, for wind, which matches the unscaled value
// mapKnotsToUnit returns for it.
TEST_F(Units, Labels) {
    const struct {
        QString label, expected;
    } cases[] = {
        {PluviMapping::tempUnitForUnit(0), "°C"},
        {PluviMapping::tempUnitForUnit(1), "°F"},
        {PluviMapping::tempUnitForUnit(2), "K"},
        {PluviMapping::tempUnitForUnit(9), "°C"},
        {PluviMapping::accessibleTempUnitForUnit(2), "Kelvin"},
        {PluviMapping::accessibleTempUnitForUnit(1), "degrees Fahrenheit"},
        {PluviMapping::accessibleTempUnitForUnit(0), "degrees Celsius"},
        {PluviMapping::windUnitForUnit(0), "Bft"},
        {PluviMapping::windUnitForUnit(1), "kn"},
        {PluviMapping::windUnitForUnit(2), "km/h"},
        {PluviMapping::windUnitForUnit(3), "m/s"},
        {PluviMapping::windUnitForUnit(4), "mph"},
        {PluviMapping::windUnitForUnit(7), "kn"},
        {PluviMapping::windUnitForUnit(-1), "kn"},
        {PluviMapping::pressureUnitForUnit(0), "hPa"},
        {PluviMapping::pressureUnitForUnit(1), "inHg"},
        {PluviMapping::pressureUnitForUnit(2), "Torr"},
        {PluviMapping::pressureUnitForUnit(3), "hPa"},
        {PluviMapping::precipitationUnitForUnit(0), "mm"},
        {PluviMapping::precipitationUnitForUnit(1), "in"},
        {PluviMapping::precipitationUnitForUnit(2), "mm"},
        {PluviMapping::altitudeUnitForUnit(0), "m"},
        {PluviMapping::altitudeUnitForUnit(1), "ft"},
        {PluviMapping::altitudeUnitForUnit(4), "m"},
    };
    // The labels were made when the array was initialised, so the locale set in SetUp applies to
    // them.
    for (const auto& c : cases) EXPECT_EQ(c.label, c.expected);
}

// Values arrive in Celsius, knots, hPa, mm and metres; they are converted first and rounded
// afterwards. Halves go away from zero, so 21.5 gives 22 and -21.5 gives -22. Wind of 10 knots is
// 18.52 km/h and shows as 19. Rain of 0.05 mm shows as "<0.1mm", but 0.001 mm as "0.0mm". In
// inches there is no "<" form: 3 mm are 0.118 in and show as 0.12. A true flag at the end leaves
// out the unit.
TEST_F(Units, FormattedTexts) {
    const struct {
        QString text, expected;
    } cases[] = {
        {PluviMapping::formattedTempString(kMissing, 0), "-"},
        {PluviMapping::formattedTempString(-9999.4, 1), "-"},
        {PluviMapping::formattedTempString(21.5, 0), "22°C"},
        {PluviMapping::formattedTempString(-21.5, 0), "-22°C"},
        {PluviMapping::formattedTempString(21.4, 0), "21°C"},
        {PluviMapping::formattedTempString(0, 1), "32°F"},
        {PluviMapping::formattedTempString(0, 2), "273K"},
        {PluviMapping::formattedTempString(-30, 0), "-30°C"},
        // Values no temperature text can hold: a feed's garbage, never a number.
        {PluviMapping::formattedTempString(9.2e18, 0), "-"},
        {PluviMapping::formattedTempString(-9.3e18, 0), "-"},
        {PluviMapping::formattedTempString(6e18, 1), "-"},
        {PluviMapping::formattedTempString(1e6, 0), "1000000°C"},  // still a number
        {PluviMapping::formattedTempString(1e300, 2), "-"},
        {PluviMapping::formattedTempString(std::numeric_limits<double>::infinity(), 0), "-"},
        {PluviMapping::formattedTempString(std::nan(""), 0), "-"},
        {PluviMapping::formattedWindString(kMissing, 0), "-"},
        {PluviMapping::formattedWindString(-1, 2), "-"},
        {PluviMapping::formattedWindString(10, 0), "3 Bft"},
        {PluviMapping::formattedWindString(10, 2), "19 km/h"},
        {PluviMapping::formattedWindString(10, 3), "5 m/s"},
        {PluviMapping::formattedWindString(10, 7), "10 kn"},
        {PluviMapping::formattedPressureString(1013.26, 0), "1013.3hPa"},
        {PluviMapping::formattedPressureString(1013.0, 0), "1013hPa"},
        {PluviMapping::formattedPressureString(1013.25, 1), "29.92inHg"},
        {PluviMapping::formattedPressureString(1013.25, 2), "760Torr"},
        {PluviMapping::formattedPressureString(kMissing, 0), "-"},
        {PluviMapping::formattedPrecipitationString(0.05, 0), "<0.1mm"},
        {PluviMapping::formattedPrecipitationString(0.001, 0), "0.0mm"},
        {PluviMapping::formattedPrecipitationString(0, 0), "0.0mm"},
        {PluviMapping::formattedPrecipitationString(0.1, 0), "0.1mm"},
        {PluviMapping::formattedPrecipitationString(12.34, 0), "12.3mm"},
        {PluviMapping::formattedPrecipitationString(3, 1), "0.12in"},
        {PluviMapping::formattedPrecipitationString(2.54, 1), "0.1in"},
        {PluviMapping::formattedPrecipitationString(0.05, 1), "0.0in"},
        {PluviMapping::formattedPrecipitationString(3, 1, true), "0.12"},
        {PluviMapping::formattedPrecipitationString(0.05, 0, true), "<0.1"},
        {PluviMapping::formattedPrecipitationString(kMissing, 0), "-"},
        {PluviMapping::formattedPrecipitationString(-1, 1), "-"},
        {PluviMapping::formattedAltitudeString(1000, 0, false), "1000 m"},
        {PluviMapping::formattedAltitudeString(1000, 1, false), "3281 ft"},
        {PluviMapping::formattedAltitudeString(1000, 0, true), "1000"},
        {PluviMapping::formattedAltitudeString(-430, 0, false), "-430 m"},
        {PluviMapping::formattedAltitudeString(kMissing, 0, false), "-"},
        {PluviMapping::formattedAltitudeString(kMissing, 1, true), "-"},
        {PluviMapping::formattedHoursString(5.26, "h"), "5.3h"},
        {PluviMapping::formattedHoursString(5, "h"), "5h"},
        {PluviMapping::formattedHoursString(0.04, " hours"), "0 hours"},
        {PluviMapping::formattedMinString(42.6, "min"), "43min"},
        {PluviMapping::formattedMinString(0, "'"), "0'"},
    };
    // A failure prints both texts but not the inputs, so the expected text is the way to find the
    // row.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A sector is 22.5 degrees wide and centred on its direction, so north reaches 11.25 degrees to
// either side. For 12 degrees, (12 + 11.25) / 22.5 is 1.03, giving sector 1; for 337 it is 15.48,
// giving 15. Direction 990 gives -2 even at speed 0, so it takes precedence over calm, which gives
// -1. INT_MIN leaves -128 after whole turns, which is 232 degrees and sector 10; negating it or
// adding an offset to INT_MAX before the reduction would overflow.
TEST_F(Units, WindSectors) {
    const struct {
        int direction, speed, sector;
    } cases[] = {{349, 5, 0},      {11, 5, 0},     {12, 5, 1},   {360, 5, 0}, {990, 0, -2},
                 {990, 5, -2},     {90, 0, -1},    {90, 3, 4},   {180, 1, 8}, {337, 2, 15},
                 {-11, 5, 0},      {-12, 5, 15},   {-349, 5, 0}, {720, 5, 0}, {1000, 5, 12},
                 {INT_MIN, 5, 10}, {INT_MAX, 5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(PluviMapping::mapWindToSector(c.direction, c.speed), c.sector);
    }
    EXPECT_EQ(PluviMapping::windStringForSector(0), "N");
    EXPECT_EQ(PluviMapping::windStringForSector(4), "E");
    EXPECT_EQ(PluviMapping::windStringForSector(11), "WSW");
    // Sector 16 is accepted as a second name for north, but 17 is out of range.
    EXPECT_EQ(PluviMapping::windStringForSector(16), "N");
    EXPECT_EQ(PluviMapping::windStringForSector(-2), "Var.");
    EXPECT_EQ(PluviMapping::windStringForSector(17), "-");
    // The calm code of mapWindToSector has no direction to name, unlike -2, which has its own
    // word.
    EXPECT_EQ(PluviMapping::windStringForSector(-1), "-");
}

TEST_F(Units, UvWords) {
    const struct {
        double index;
        QString word;
    } cases[] = {{0, "Low"},  {2.9, "Low"},     {3, "Moderate"}, {5, "Moderate"},
                 {6, "High"}, {8, "Very high"}, {10, "Extreme"}, {15.5, "Extreme"},
                 {16, "-"},   {-1, "-"},        {NAN, "-"},      {-0.5, "Low"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PluviMapping::stringForUVIndex(c.index), c.word);
    }
}

// The locale changes between calls in the same process, so neither the language nor the decimal
// separator may be cached from the first use.
TEST_F(Units, LocalisedTextsFollowTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(PluviMapping::formattedPrecipitationString(0.05, 0), "<0,1mm");
    EXPECT_EQ(PluviMapping::formattedPressureString(1013.26, 0), "1013,3hPa");
    EXPECT_EQ(PluviMapping::formattedHoursString(1234.5, "h"), "1234,5h");  // no grouping
    EXPECT_EQ(PluviMapping::windStringForSector(4), "O");
    EXPECT_EQ(PluviMapping::windStringForSector(-2), "Umlfd.");
    EXPECT_EQ(PluviMapping::stringForUVIndex(10), "Extrem");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(PluviMapping::formattedWindString(10, 2), "19 км/ч");
    EXPECT_EQ(PluviMapping::windStringForSector(8), "Ю");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));  // no table: English
    EXPECT_EQ(PluviMapping::windStringForSector(-2), "Var.");
    EXPECT_EQ(PluviMapping::accessibleTempUnitForUnit(0), "degrees Celsius");
}

TEST_F(Units, EveryLanguageTranslatesEveryKey) {
    const std::string bundle = NUBI_SOURCE_DIR "/resources/OmbreloBaseResources.bundle";
    // English is the yardstick for the other languages.
    const platform::Localization english =
        platform::Localization::loadTable(bundle, "Localizable", "en");
    // An empty English table would make the count comparisons below meaningless, so the test stops
    // if loading went wrong.
    ASSERT_GT(english.count(), 40);
    for (const char* language : {"de", "en", "pl", "nl", "fr", "es", "sv", "it", "ru"}) {
        SCOPED_TRACE(language);
        const QString path =
            QString::fromStdString(bundle) + "/" + language + ".lproj/Localizable.strings";
        // The language's file is loaded by its own path, independent of the default locale.
        auto table = platform::Localization::loadFile(path.toStdString());
        ASSERT_TRUE(table.ok());
        // Equal counts reveal a missing or surplus key, but not one key swapped for another; the
        // samples below cover a few of those.
        EXPECT_EQ(table->count(), english.count());
        for (const char* key : {"N", "NNW", "Rot.", "-", "Extreme", "Bft", "°C", "h"})
            EXPECT_TRUE(table->contains(key)) << key;
    }
}

// At 0 degrees the formula's terms with the temperature vanish, leaving the constant and the wind
// term. Wind chill applies only above 4 knots and up to 10 degrees inclusive; outside that range
// the temperature comes back unchanged.
TEST_F(Units, WindChillAndFeltTemperature) {
    // 10 knots = 18.52 km/h.
    const double v = std::pow(18.52, 0.16);
    EXPECT_DOUBLE_EQ(PluviMapping::windchill(0, 10), 13.12 - 11.37 * v);
    EXPECT_EQ(PluviMapping::windchill(5, 4), 5);         // 4 knots or less
    EXPECT_EQ(PluviMapping::windchill(10.5, 20), 10.5);  // above 10 degrees
    EXPECT_LT(PluviMapping::windchill(10, 20), 10);

    // The arguments are temperature, wind and dew point. In this cold and windy case the felt
    // temperature is the wind chill, and the dew point plays no part.
    EXPECT_DOUBLE_EQ(PluviMapping::comfortTempWithTemperature(-5, 20, -10),
                     PluviMapping::windchill(-5, 20));
    // In the heat the humidex applies: a dew point of 25 means about 31.6 hPa of vapour pressure,
    // which lifts 35 degrees to about 47.
    const double humidex = 35 + (PluviMapping::e_vap(25, false) - 10) * 5 / 9;
    EXPECT_DOUBLE_EQ(PluviMapping::comfortTempWithTemperature(35, 10, 25), humidex);
    // At 15 degrees the humidex counts only half. It comes to about 16.3, and averaged with the
    // plain temperature gives about 15.6.
    const double h15 = 15 + (PluviMapping::e_vap(10, false) - 10) * 5 / 9;
    EXPECT_DOUBLE_EQ(PluviMapping::comfortTempWithTemperature(15, 2, 10), h15 * 0.5 + 15 * 0.5);
    // One missing input of the three is enough to make the result missing.
    EXPECT_EQ(PluviMapping::comfortTempWithTemperature(kMissing, 2, 10), kMissing);
    EXPECT_EQ(PluviMapping::comfortTempWithTemperature(15, kMissing, 10), kMissing);
    EXPECT_EQ(PluviMapping::comfortTempWithTemperature(15, 2, kMissing), kMissing);
    // A dew point without vapour pressure is missing, not a felt temperature of -5000.
    EXPECT_EQ(PluviMapping::comfortTempWithTemperature(20, 2, -50), kMissing);
}

// The flag selects saturation over ice instead of water, and the two have different valid ranges:
// -46 is too cold for water, and 0.02 is too warm for ice. At 0 degrees the exponent is zero in
// both, leaving 6.11. Over water the formula changes between 20 and 70 degrees from a natural
// exponential to a power of ten, so the expected values use both forms.
TEST_F(Units, VapourPressureAndHumidity) {
    const struct {
        double t;
        bool ice;
        double e;
    } cases[] = {{kMissing, false, kMissing},
                 {-46, false, kMissing},
                 {101, false, kMissing},
                 {-66, true, kMissing},
                 {0.02, true, kMissing},
                 {0, false, 6.11},
                 {0, true, 6.11},
                 {20, false, 6.11 * std::exp(17.62 * 20 / 263.12)},
                 {70, false, 6.11 * std::pow(10, 7.48 * 70 / 307)},
                 {-20, true, 6.11 * std::exp(22.46 * -20 / 252.62)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(PluviMapping::e_vap(c.t, c.ice), c.e);
    }
    EXPECT_EQ(PluviMapping::relHumForTemperature(10, 12), 100);  // dew point above temperature
    EXPECT_EQ(PluviMapping::relHumForTemperature(120, 10), -9999);
    // The ratio is about 12.26 / 23.32, or 52.6 percent. The fraction is cut off, not rounded,
    // hence 52.
    EXPECT_EQ(PluviMapping::relHumForTemperature(20, 10), 52);
    // A dew point of -50 is below the range over water, so both pressures have to be taken over
    // ice.
    EXPECT_EQ(PluviMapping::relHumForTemperature(-10, -50),
              int(PluviMapping::e_vap(-50, true) / PluviMapping::e_vap(-10, true) * 100));
    EXPECT_EQ(PluviMapping::relHumForTemperature(5, -50), -9999);  // over ice above freezing
}

// 13:00 is one third of the way from 12:00 to 15:00, so 10 + 6 / 3 = 12. A date outside the
// interval is extrapolated rather than clamped: 18:00 is twice the interval, so 10 + 6 * 2 = 22.
TEST_F(Units, InterpolationAndCapitals) {
    const QDateTime t1 = utc("2024-05-20T12:00:00Z"), t2 = utc("2024-05-20T15:00:00Z");
    EXPECT_DOUBLE_EQ(
        PluviMapping::linearInterpolationForDate(utc("2024-05-20T13:00:00Z"), 10, 16, t1, t2), 12);
    EXPECT_DOUBLE_EQ(
        PluviMapping::linearInterpolationForDate(utc("2024-05-20T18:00:00Z"), 10, 16, t1, t2), 22);
    EXPECT_DOUBLE_EQ(PluviMapping::linearInterpolationForDate(t1, 10, 16, t1, t2), 10);

    // An empty text has no first letter and gives nullopt, so callers must check before using the
    // result.
    EXPECT_FALSE(PluviMapping::capitalizeFirst("").has_value());
    EXPECT_EQ(PluviMapping::capitalizeFirst("a"), "A");
    EXPECT_EQ(PluviMapping::capitalizeFirst("light rain"), "Light rain");
    // The first letter takes two bytes in UTF-8, so capitalising has to work on characters and not
    // on bytes.
    EXPECT_EQ(PluviMapping::capitalizeFirst(QString::fromUtf8("élan")), QString::fromUtf8("Élan"));
    EXPECT_EQ(PluviMapping::capitalizeFirst("Rain"), "Rain");
}

TEST_F(Units, GreatCircleDistance) {
    // Distances are in kilometres on a sphere with a radius of 6371, and swapping the points must
    // not change them. For identical points, rounding can push the cosine of the angle slightly
    // above 1, where an arc cosine gives NaN.
    const model::LocationCoordinate2D berlin{52.53, 13.38}, munich{48.14, 11.58};
    EXPECT_NEAR(PluviMapping::distanceFromPoint(berlin, munich), 504, 2);
    EXPECT_NEAR(PluviMapping::distanceFromPoint(munich, berlin), 504, 2);
    // The same point is (all but) 0 km away, not NaN, at any latitude.
    for (double latitude : {0.0, 12.3456, 45.0, 52.53, 89.99, -33.9})
        EXPECT_NEAR(PluviMapping::distanceFromPoint(model::LocationCoordinate2D{latitude, 7.1},
                                                    model::LocationCoordinate2D{latitude, 7.1}),
                    0, 1e-3);
    // A missing point stands at 0/0: a quarter of the circumference from the pole.
    EXPECT_NEAR(PluviMapping::distanceFromPoint(std::nullopt, model::LocationCoordinate2D{90, 0}),
                6371 * std::numbers::pi / 2, 0.01);
    EXPECT_NEAR(PluviMapping::distanceFromPoint(model::LocationCoordinate2D{0, 180}, std::nullopt),
                6371 * std::numbers::pi, 0.01);
}
