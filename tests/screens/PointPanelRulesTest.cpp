/*
 * Checks what is shown for a picked map point, from the raw model numbers to the drawn pointer.
 * Point data passes through weatherSymbolCode or pickerReadout, and its fields may be absent or
 * hold -9999. Hour lists pass through chooseHours, and valuesFromHours blends the pair of hours
 * found there. Many checks walk a table of cases and print the case's name on failure. The readout
 * tests depend on the process-wide default locale, so their fixture sets US English first.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <vector>

#include "model/SunCalculations.h"
#include "screens/pointpanel/CoordinateTitle.h"
#include "screens/pointpanel/PickerReadout.h"
#include "screens/pointpanel/PointHours.h"
#include "screens/pointpanel/PointPanelPointer.h"
#include "screens/pointpanel/PointWeatherSymbol.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace screens;

// The number that stands for "no value" inside a field that is present. An empty optional is the
// other form of missing, and the tests expect both to be treated alike.
constexpr float kMissing = -9999.0f;

// ---- weather symbol code

struct SymbolCase {
    // Printed when the case fails, since the codes alone hardly tell the rows apart.
    const char* what;
    std::optional<float> n, tsp, rrr;
    std::optional<int> rrrType;
    bool daylight;
    std::uint32_t code;
};

// The code reads digit by digit. The first is 1 by day, 2 by night and 9 under overcast, where day
// and night agree. The second grows with the clouds: 9 at 0.05, 1 at 0.3, 2 at 0.6, 3 at 0.95. The
// third and fourth carry precipitation, the sixth the storm, and 9 marks a slot with nothing in
// it. So 0.4 cloud with 1 mm of type 0 by day gives 1, 1, 2 and then nines: 1'129'999.
TEST(PointWeatherSymbol, CodeFromCloudRainAndStorm) {
    const SymbolCase cases[] = {
        {"clear day, dry", 0.05f, {}, 0.0f, {}, true, 1'999'999},
        {"overcast with 3 mm of type 1", 0.95f, {}, 3.0f, 1, true, 9'333'999},
        {"overcast with heavy rain by day", 0.95f, {}, 12.0f, 0, true, 9'359'999},
        {"overcast with heavy rain by night", 0.95f, {}, 12.0f, 0, false, 9'359'999},
        {"heavy snow under a storm cloud", 0.95f, 0.8f, 12.0f, 2, false, 9'399'949},
        // A storm value of 0.25 and more counts as dry; 0.3 adds 10 for lightning.
        {"cloudy, storm 0.3, rain", 0.6f, 0.3f, 5.0f, 0, true, 1'299'929},
        // Under fewer clouds the storm value is ignored.
        {"partly cloudy, storm 0.9", 0.4f, 0.9f, 1.0f, 0, true, 1'129'999},
        {"cloudy, light storm 0.15, mixed", 0.6f, 0.15f, 1.0f, 1, true, 1'222'919},
        {"cloudy, storm 0.6, snow", 0.7f, 0.6f, 3.0f, 2, true, 1'299'939},
        {"missing amount is dry", 0.3f, {}, kMissing, {}, false, 2'199'999},
        {"absent amount is dry", 0.3f, {}, {}, {}, false, 2'199'999},
        // Single-precision 0.1 lies above the double 0.1: light rain, not dry.
        {"single-precision 0.1 mm", 0.05f, {}, 0.1f, 0, true, 1'919'999},
        {"0.5 mm of rain", 0.05f, {}, 0.5f, 0, true, 1'919'999},
        {"6 mm of snow", 0.05f, {}, 6.0f, 7, true, 1'994'999},
        {"nothing known, night", {}, {}, {}, {}, false, 2'999'999},
    };
    for (const SymbolCase& c : cases) {
        // A fresh point for each case, so an optional left empty in one row can't inherit a value
        // from the row before.
        HVPointData data;
        data.n = c.n;
        data.tsp = c.tsp;
        data.rrr = c.rrr;
        data.rrrType = c.rrrType;
        EXPECT_EQ(weatherSymbolCode(data, c.daylight), c.code) << c.what;
    }
}

TEST(PointWeatherSymbol, DaylightComesFromTheSunAtThePoint) {
    model::SunCalculations sun;
    HVPointData data;
    // An almost clear, dry sky leaves every digit after the first at 9, so the codes below differ
    // only by day or night.
    data.n = 0.05f;
    data.rrr = 0.0f;
    // 2013-06-21 at 12:00 and 00:00 UTC.
    const double noon =
        QDateTime(QDate(2013, 6, 21), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    data.dtg = noon;
    // The map point is longitude first, then latitude: {180, 45} below is the opposite meridian at
    // the same latitude, where 12:00 UTC is local midnight.
    EXPECT_EQ(weatherSymbolCodeAtMapPoint(data, {0.0f, 45.0f}, sun, QTimeZone::utc()), 1'999'999u);
    // The same moment is night on the far side of the earth.
    EXPECT_EQ(weatherSymbolCodeAtMapPoint(data, {180.0f, 45.0f}, sun, QTimeZone::utc()),
              2'999'999u);
    // Twelve hours back is 00:00 UTC of the same date, midnight on the zero meridian.
    data.dtg = noon - 12 * 3600;
    EXPECT_EQ(weatherSymbolCodeAtMapPoint(data, {0.0f, 45.0f}, sun, QTimeZone::utc()), 2'999'999u);
}

// ---- forecast hours

constexpr double kStart = 1'370'000'000;  // a whole hour

// Every value is linear in the index, so an interpolated result shows directly which hours were
// used and with what weight. Hour 5 has tt 15, ff 15, dd 250 and symbol 105.
std::vector<HourValues> tenHours() {
    std::vector<HourValues> hours;
    for (int i = 0; i < 10; ++i)
        hours.push_back(
            {kStart + 3600.0 * i, 3.0 * i, 10.0 + i, 200.0 + 10 * i, std::uint32_t(100 + i)});
    return hours;
}

TEST(PointHours, TwentyMinutesAfterAnHourInterpolatesAThirdTowardsTheNext) {
    const auto hours = tenHours();
    // 1200 of 3600 seconds past hour 5, which gives a weight of 1/3 for hour 6.
    const double date = kStart + 5 * 3600 + 1200;
    const HourChoice choice = chooseHours(hours, date);
    // Hour 5 is 1200 s away and hour 6 is 2400 s away. As the nearest hour lies before the date,
    // it becomes the earlier one of the pair.
    EXPECT_EQ(choice.nearest, 5u);
    EXPECT_EQ(choice.earlier, 5u);
    EXPECT_EQ(choice.later, 6u);
    // The three numbers are blended, but a symbol code can't be averaged: a value between two
    // codes would be some unrelated symbol.
    const PointValues values = valuesFromHours(hours, date);
    EXPECT_NEAR(values.tt, 16.0, 1e-9);  // 15 to 18
    EXPECT_NEAR(values.ff, 15.0 + 1.0 / 3, 1e-9);
    EXPECT_NEAR(values.dd, 250.0 + 10.0 / 3, 1e-9);
    EXPECT_EQ(values.symbol, 105u);  // the earlier hour's
}

// Directions are blended as plain numbers, without wrapping at 360. From 350 to 10 the plain
// difference is 340, and a third of the way would give about 237, nearly the opposite wind, so
// such a pair falls back to the earlier direction.
TEST(PointHours, DirectionsAcrossNorthKeepTheEarlierOne) {
    auto hours = tenHours();
    hours[5].dd = 350;
    hours[6].dd = 10;
    EXPECT_EQ(valuesFromHours(hours, kStart + 5 * 3600 + 1200).dd, 350.0);
    // 179 degrees apart still interpolates.
    hours[6].dd = 171;
    EXPECT_NEAR(valuesFromHours(hours, kStart + 5 * 3600 + 1200).dd, 350.0 - 179.0 / 3, 1e-9);
}

// From the third hour on, a nearest hour at or after the date pairs with the hour before it, and
// one before the date pairs with the hour after it. Where no pair results, earlier and later stay
// empty and only nearest is set. Dates outside the list still get the first or last hour.
TEST(PointHours, PairsByWhereTheNearestHourLies) {
    const auto hours = tenHours();
    struct Case {
        const char* what;
        double date;
        std::optional<std::size_t> nearest, earlier, later;
    } cases[] = {
        // At or after the date, the first and second hour stand alone.
        {"just before the second hour", kStart + 3600 - 1, 1, {}, {}},
        {"at the first hour", kStart, 0, {}, {}},
        {"before the first hour", kStart - 600, 0, {}, {}},
        {"just before the third hour", kStart + 2 * 3600 - 1, 2, 1, 2},
        {"on an hour pairs it with the one before", kStart + 4 * 3600, 4, 3, 4},
        // Equal distances: the first wins, and it lies before the date.
        {"half way", kStart + 5 * 3600 + 1800, 5, 5, 6},
        {"after the last hour", kStart + 9 * 3600 + 600, 9, {}, {}},
    };
    for (const Case& c : cases) {
        const HourChoice choice = chooseHours(hours, c.date);
        EXPECT_EQ(choice.nearest, c.nearest) << c.what;
        EXPECT_EQ(choice.earlier, c.earlier) << c.what;
        EXPECT_EQ(choice.later, c.later) << c.what;
    }
    // A lone hour gives its own values.
    const PointValues second = valuesFromHours(hours, kStart + 3600 - 1);
    // One second before hour 1, its values come back whole; blending with hour 0 would give a tt
    // slightly below 3. The fields are tt, ff, dd and symbol, in that order.
    EXPECT_EQ(second, (PointValues{3.0, 11.0, 210.0, 101}));
}

// A -9999 on either side must not enter the arithmetic. Here tt would become 15 + (-9999 - 15) / 3
// = -3323, which no longer equals the missing value and would be shown as a real temperature. The
// gap may be in the later hour, as for tt, or in the earlier one, as for ff.
TEST(PointHours, AMissingValueInThePairStaysMissing) {
    auto hours = tenHours();
    hours[6].tt = -9999;
    hours[5].ff = -9999;
    hours[6].dd = -9999;
    const PointValues values = valuesFromHours(hours, kStart + 5 * 3600 + 1200);
    EXPECT_EQ(values.tt, -9999.0);  // not -3323
    EXPECT_EQ(values.ff, -9999.0);
    EXPECT_EQ(values.dd, 250.0);  // the earlier hour's, as for any far-apart pair
    // Both directions are missing now, so the result must be missing as well.
    hours[5].dd = -9999;
    EXPECT_EQ(valuesFromHours(hours, kStart + 5 * 3600 + 1200).dd, -9999.0);
}

TEST(PointHours, NoHoursNoValues) {
    // An empty list is valid input and gives the default values, whose symbol is 0 and whose
    // numbers are missing, as the next two checks pin down for symbol and tt.
    EXPECT_EQ(valuesFromHours({}, kStart), PointValues{});
    EXPECT_EQ(PointValues{}.symbol, 0u);
    EXPECT_EQ(PointValues{}.tt, -9999.0);
}

// ---- mini picker readout

class PickerReadoutTest : public ::testing::Test {
protected:
    QApplication& app_ = screenstest::widgetsApp();
    // The expected texts use a decimal point, which depends on the default locale and not on the
    // machine's own settings.
    screenstest::ScopedDefaultLocale english_{QLocale(QLocale::English, QLocale::UnitedStates)};
};

// Builds layers with a single flag on. The member pointer chooses the flag, so a table row can
// name its layer; climateDataType matters only together with the climate layer.
MainLayers only(bool MainLayers::*layer, int climateDataType = 0) {
    MainLayers layers;
    layers.*layer = true;
    layers.climateDataType = climateDataType;
    return layers;
}

TEST_F(PickerReadoutTest, EachLayerInItsUnit) {
    HVPointData data;
    data.tt = 21.54f;
    data.ff = 10.0f;
    data.rrr = 2.34f;
    data.rrrType = 0;
    data.ppp = 1013.7f;
    data.n = 0.456f;
    data.cli = 12.4f;
    struct Case {
        const char* what;
        MainLayers layers;
        // In the order temperature, wind, pressure, precipitation; {} leaves all four at their
        // first unit.
        PickerUnits units;
        // Overrides for this row only. An empty one keeps the shared point's value: type 0 and a
        // climate value of 12.4.
        std::optional<float> rrrType, cli;
        PickerReadout readout;
    };
    // Rounding differs by layer. Pressure in hPa is cut, so 1013.7 reads 1013, while clouds (0.456
    // to 46 %) and climate sunshine (7.6 to 8) round to the nearest. Conversions start from the
    // unrounded value: 21.54 * 1.8 + 32 = 70.77 reads 70.8, and 85.27 mm / 25.4 = 3.357 reads
    // 3.36.
    const Case cases[] = {
        {"Celsius", only(&MainLayers::temperature), {}, {}, {}, {"21.5", "°C"}},
        {"Fahrenheit", only(&MainLayers::temperature), {1, 0, 0, 0}, {}, {}, {"70.8", "°F"}},
        {"km/h", only(&MainLayers::wind), {0, 2, 0, 0}, {}, {}, {"19", "km/h"}},
        {"rain in mm", only(&MainLayers::precipitation), {}, {}, {}, {"2.3", "mm"}},
        {"snow in cm", only(&MainLayers::precipitation), {}, 2, {}, {"2.3", "cm"}},
        // 2.34 cm of snow is 23.4 mm, 0.92 in.
        {"snow in inches", only(&MainLayers::precipitation), {0, 0, 0, 1}, 2, {}, {"0.92", "in"}},
        {"hPa as an integer", only(&MainLayers::isobars), {}, {}, {}, {"1013", "hPa"}},
        {"inHg with one decimal",
         only(&MainLayers::isobars),
         {0, 0, 1, 0},
         {},
         {},
         {"29.9", "inHg"}},
        {"clouds", only(&MainLayers::clouds), {}, {}, {}, {"46", "%"}},
        {"climate days", only(&MainLayers::climate, 0), {}, {}, {}, {"12", "days"}},
        {"climate amount", only(&MainLayers::climate, 1), {}, {}, 85.27f, {"85.3", "mm"}},
        {"climate amount in inches",
         only(&MainLayers::climate, 1),
         {0, 0, 0, 1},
         {},
         85.27f,
         {"3.36", "in"}},
        {"climate sunshine", only(&MainLayers::climate, 2), {}, {}, 7.6f, {"8", "h"}},
        {"climate other", only(&MainLayers::climate, 3), {}, {}, {}, {"-", ""}},
    };
    for (const Case& c : cases) {
        // A copy, so that a row's overrides don't leak into the rows after it.
        HVPointData point = data;
        if (c.rrrType) point.rrrType = int(*c.rrrType);
        if (c.cli) point.cli = c.cli;
        const auto readout = pickerReadout(c.layers, point, c.units, screenstest::appStrings());
        // Stops the test on an empty result, because the next lines dereference it.
        ASSERT_TRUE(readout) << c.what;
        EXPECT_EQ(readout->value, c.readout.value) << c.what;
        EXPECT_EQ(readout->unit, c.readout.unit) << c.what;
    }
}

// Covers three forms of missing: absent, NaN and -9999. The rows with units set matter because a
// conversion applied before the check would turn -9999 into some other number that no longer looks
// missing. NaN needs its own check, since it compares unequal even to itself.
TEST_F(PickerReadoutTest, MissingValuesReadADash) {
    HVPointData none;
    struct Case {
        MainLayers layers;
        PickerUnits units;
    } cases[] = {
        {only(&MainLayers::temperature), {}},   {only(&MainLayers::wind), {}},
        {only(&MainLayers::precipitation), {}}, {only(&MainLayers::precipitation), {0, 0, 0, 1}},
        {only(&MainLayers::isobars), {}},       {only(&MainLayers::isobars), {0, 0, 1, 0}},
        {only(&MainLayers::clouds), {}},        {only(&MainLayers::climate, 0), {}},
        {only(&MainLayers::climate, 1), {}},    {only(&MainLayers::climate, 2), {}},
    };
    for (const Case& c : cases) {
        for (float missing : {std::nanf(""), kMissing}) {
            HVPointData data;
            data.tt = data.ff = data.rrr = data.ppp = data.n = data.cli = missing;
            // Type 2 sends precipitation down the snow branch, which the absent point, having no
            // type, does not reach.
            data.rrrType = 2;
            for (const HVPointData& point : {none, data}) {
                const auto readout =
                    pickerReadout(c.layers, point, c.units, screenstest::appStrings());
                ASSERT_TRUE(readout);
                // Climate days and hours too: not "-9999 days".
                EXPECT_EQ(readout->value, "-") << *pickerDataType(c.layers);
            }
        }
    }
}

// Flags go on from the lowest rank to the highest and are never cleared, so each check proves that
// the new layer beats all those already on. Temperature ranks first, then wind, precipitation,
// isobars, clouds and climate; the returned numbers don't follow that order.
TEST_F(PickerReadoutTest, TheFirstLayerOnIsRead) {
    MainLayers layers;
    EXPECT_FALSE(pickerDataType(layers));
    // With no layer on there is no readout at all, which differs from the dash shown for a missing
    // value.
    EXPECT_FALSE(pickerReadout(layers, {}, {}, screenstest::appStrings()));
    layers.climate = true;
    EXPECT_EQ(pickerDataType(layers), 256);
    layers.clouds = true;
    EXPECT_EQ(pickerDataType(layers), 64);
    layers.isobars = true;
    EXPECT_EQ(pickerDataType(layers), 8);
    layers.precipitation = true;
    EXPECT_EQ(pickerDataType(layers), 48);
    layers.wind = true;
    EXPECT_EQ(pickerDataType(layers), 1);
    layers.temperature = true;
    EXPECT_EQ(pickerDataType(layers), 4);
}

TEST_F(PickerReadoutTest, LocalisedFormatsTakeTheLocaleAndOnlyPlainFloatFormats) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Returns the key itself, so the built-in format is used.
    const StringLookup keys = [](const QString& key) { return key; };
    EXPECT_EQ(localizedNumber("%1.1f", 21.54, keys), "21,5");
    EXPECT_EQ(localizedNumber("%0.1f", 29.92, keys), "29,9");
    // The format is looked up as a translatable text, so a table may change decimals or add
    // characters. An unsuitable entry falls back to the key: in printf terms %s and %n both expect
    // a pointer, which a double can't supply.
    const StringLookup table = [](const QString& key) {
        if (key == "%1.1f") return QStringLiteral("~%1.2f");
        return QStringLiteral("%s%n");  // not a number format: never used
    };
    EXPECT_EQ(localizedNumber("%1.1f", 21.546, table), "~21,55");
    EXPECT_EQ(localizedNumber("%0.1f", 29.92, table), "29,9");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The width of 5 is filled with leading spaces. 2.25 is exact in binary, a true tie, and it
    // must round up to 2.3; printf with ties to even would give 2.2.
    EXPECT_EQ(localizedNumber("%5.1f", 2.25, keys), "  2.3");
    EXPECT_EQ(localizedNumber("%1.1f", 123456.0, keys), "123456.0");  // no grouping
}

TEST(PickerUnitsTest, ReadFromTheUserDefaults) {
    screenstest::TempDefaults defaults;
    // setInteger takes the value first and the key second.
    defaults->setInteger(1, "temperature");
    defaults->setInteger(3, "wind");
    defaults->setInteger(2, "pressure");
    defaults->setInteger(1, "precipitation");
    const PickerUnits units = PickerUnits::fromDefaults(*defaults);
    EXPECT_EQ(units.temperature, 1u);
    EXPECT_EQ(units.wind, 3);
    EXPECT_EQ(units.pressure, 2u);
    EXPECT_EQ(units.precipitation, 1u);
}

// ---- titles, marks and flights

TEST(CoordinateTitle, HemispheresAndTwoDecimals) {
    // The letter carries the sign and the number is printed without it. Zero counts as north and
    // east.
    EXPECT_EQ(formatLatLon(-33.5, 151.25), "S 33.50 / E 151.25");
    EXPECT_EQ(formatLatLon(48.1372, -122.4194), "N 48.14 / W 122.42");
    EXPECT_EQ(formatLatLon(0.0, 0.0), "N 0.00 / E 0.00");
    // The letter is chosen before rounding, so a value just south of the equator keeps its S
    // although the digits read 0.00.
    EXPECT_EQ(formatLat(-0.001), "S 0.00");
    EXPECT_EQ(formatLon(-180.0), "W 180.00");
}

}  // namespace

// A phone's panel at the top of the screen points at its point: a triangle on its lower edge,
// leaning towards the point, a dashed lead to the ring round it. The triangle keeps clear of
// the panel's corners; under the panel (or just below it) the point shows no pointer.
TEST(PointPanelPointer, LeadsFromThePanelsLowerEdgeToThePoint) {
    const QRect panel(75, 48, 300, 184);  // under a 48-point top bar, on a 450-point screen
    // Computed by hand because QRect::bottom() returns y + height - 1, here 231, one less than the
    // edge at 232 that the pointer must touch.
    const double bottom = 48 + 184;
    struct Case {
        const char* name;
        QPointF point;
        bool visible;
    } cases[] = {
        {"straight below", {225, 500}, true},
        {"far left, below", {10, 700}, true},
        {"far right, just clear", {440, 260}, true},
        {"under the panel", {200, 100}, false},
        {"just below the edge", {200, bottom + 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const screens::PointerShape shape = screens::pointPanelPointer(panel, c.point);
        EXPECT_EQ(shape.visible, c.visible);
        // The ring is set even when the pointer is hidden; only the triangle's points are left
        // unchecked in that case.
        EXPECT_EQ(shape.ring, c.point);
        if (!c.visible) continue;
        // Points 0 and 2 are the base and point 1 is the tip; the indexing below relies on exactly
        // three.
        ASSERT_EQ(shape.pointer.size(), 3);
        // The base lies on the panel's lower edge, inside its width, clear of the corners.
        for (const int i : {0, 2}) {
            EXPECT_DOUBLE_EQ(shape.pointer[i].y(), bottom);
            // The base must stay between x = 85 and 365. For the point at x = 10 it therefore
            // can't stand above the point, and only the lean of the tip shows the direction.
            EXPECT_GE(shape.pointer[i].x(), panel.x() + 10);
            EXPECT_LE(shape.pointer[i].x(), panel.x() + panel.width() - 10);
        }
        // The tip lies below the panel, nearer the point than the base's middle is.
        const QPointF tip = shape.pointer[1];
        const QPointF middle = (shape.pointer[0] + shape.pointer[2]) / 2;
        EXPECT_GT(tip.y(), bottom);
        EXPECT_LT(QLineF(tip, c.point).length(), QLineF(middle, c.point).length());
        // The ring does not reach up to the tip.
        EXPECT_GT(QLineF(tip, c.point).length(), shape.ringRadius);
    }
}
