/*
 * Checks how a storm's track is turned into one sample for a given moment, and how the rounding
 * helper handles its edge cases. Each sampling test builds a storm from an observed and a forecast
 * list, asks for a time and compares the result. Together they treat both lists as one track:
 * linear interpolation between timed neighbours, the end samples outside it, and a default sample
 * when nothing timed exists.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/storms/HVStorm.h"
#include "tests/support/StormTestSupport.h"

using namespace app;
using namespace stormtest;

namespace {

// Both lists have the same type, so swapping them still compiles; observations come first.
HVStorm stormWith(std::vector<HVStormSample> obs, std::vector<HVStormSample> forecast) {
    HVStorm storm;
    storm.setObs(std::move(obs));
    storm.setForecast(std::move(forecast));
    return storm;
}

constexpr qint64 kStormHour = 3600;

}  // namespace

TEST(HVStormSampling, StrengthAndStageBetweenTwoSamples) {
    // A quarter of the way gives longitude 10 + 0.25 * 10 = 12.5 and wind 70 + 0.25 * 20 = 75,
    // while category 1.25 rounds to 1.
    const HVStorm storm =
        stormWith({}, {sample(10, at(), "TS", 1, 70), sample(20, at(kStormHour), "HU", 2, 90)});
    struct Case {
        qint64 seconds;
        int category;
        QString stage;
        double lon, wind;
    };
    const Case cases[] = {
        {kStormHour / 2, 2, "HU", 15, 80},    // 1.5 rounds away from zero; the later stage
        {kStormHour / 4, 1, "TS", 12.5, 75},  // 1.25; the earlier stage
        {kStormHour * 3 / 4, 2, "HU", 17.5, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const HVStormSample s = storm.stormSampleForDateTime(at(c.seconds));
        EXPECT_EQ(s.category(), c.category);
        EXPECT_EQ(s.stage(), c.stage);
        EXPECT_DOUBLE_EQ(s.longitude(), c.lon);
        EXPECT_DOUBLE_EQ(s.wind_kt(), c.wind);
        EXPECT_DOUBLE_EQ(s.gust_kt(), c.wind + 10);
        EXPECT_DOUBLE_EQ(s.latitude(), 20);
        // The result carries the time asked for, not that of either neighbour.
        EXPECT_EQ(s.validDateTime(), at(c.seconds));
    }
}

TEST(HVStormSampling, BeforeAndAfterTheTrackGiveItsEnds) {
    const std::vector<HVStormSample> forecast{sample(10, at()), sample(20, at(kStormHour)),
                                              sample(30, at(2 * kStormHour))};
    const HVStorm storm = stormWith({}, forecast);
    // One second before the track already gives the first sample itself, with nothing
    // extrapolated.
    EXPECT_EQ(storm.stormSampleForDateTime(at(-1)), forecast.front());
    EXPECT_EQ(storm.stormSampleForDateTime(at()), forecast.front());
    EXPECT_EQ(storm.stormSampleForDateTime(at(2 * kStormHour + 1)), forecast.back());

    // Observations move the start of the track back to the first of them; its end is still the
    // last forecast.
    const std::vector<HVStormSample> obs{sample(0, at(-2 * kStormHour)), sample(5, at(-kStormHour))};
    const HVStorm observed = stormWith(obs, forecast);
    EXPECT_EQ(observed.stormSampleForDateTime(at(-3 * kStormHour)), obs.front());
    EXPECT_EQ(observed.stormSampleForDateTime(at(3 * kStormHour)), forecast.back());
}

TEST(HVStormSampling, FewSamples) {
    const HVStormSample one = sample(7, at());
    EXPECT_EQ(stormWith({}, {}).stormSampleForDateTime(at()), HVStormSample());
    // A lone sample answers for times on either side of it, whichever list holds it.
    EXPECT_EQ(stormWith({one}, {}).stormSampleForDateTime(at(kStormHour)), one);
    EXPECT_EQ(stormWith({}, {one}).stormSampleForDateTime(at(-kStormHour)), one);
}

TEST(HVStormSampling, TheObservedTrackLeadsIntoTheForecast) {
    const HVStorm storm = stormWith({sample(0, at(-2 * kStormHour)), sample(10, at(-kStormHour))},
                                    {sample(20, at()), sample(30, at(kStormHour))});
    // The first case is -5400 s, midway between the observations at -7200 s and -3600 s, hence
    // longitude 5.
    const std::pair<qint64, double> cases[] = {
        {-3 * kStormHour / 2, 5},  // between two observations
        {-kStormHour / 2, 15},     // last observation to first forecast
        {kStormHour / 2, 25},      // between two forecasts
    };
    for (const auto& [seconds, lon] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_DOUBLE_EQ(storm.stormSampleForDateTime(at(seconds)).longitude(), lon);
    }
}

TEST(HVStormSampling, SamplesSharingTheirTimeGiveTheLaterOne) {
    // The last observation and the first forecast are often the same moment.
    const std::vector<HVStormSample> forecast{sample(11, at()), sample(20, at(kStormHour))};
    const HVStorm storm = stormWith({sample(0, at(-kStormHour)), sample(10, at())}, forecast);
    const HVStormSample s = storm.stormSampleForDateTime(at());
    EXPECT_EQ(s, forecast.front());
    // Interpolating over a span of zero seconds would divide zero by zero and give NaN.
    EXPECT_FALSE(std::isnan(s.longitude()));
}

TEST(HVStormSampling, SamplesWithoutATimeTakeNoPart) {
    // Longitude 50 lies far from the expected results, so an untimed sample that took part would
    // show.
    const HVStormSample untimed = sample(50, std::nullopt);
    {
        const HVStorm storm = stormWith({}, {sample(0, at()), untimed, sample(10, at(kStormHour))});
        EXPECT_DOUBLE_EQ(storm.stormSampleForDateTime(at(kStormHour / 2)).longitude(), 5);
    }
    {
        const HVStorm storm = stormWith({}, {untimed, sample(0, at()), sample(10, at(kStormHour))});
        EXPECT_DOUBLE_EQ(storm.stormSampleForDateTime(at(-1)).longitude(), 0);
    }
    {
        // The untimed sample sits at the seam, so the earlier observation must pair with the first
        // forecast: halfway from 0 to 10 is 5.
        const HVStorm storm =
            stormWith({sample(0, at(-kStormHour)), untimed}, {sample(10, at()), sample(20, at(kStormHour))});
        EXPECT_DOUBLE_EQ(storm.stormSampleForDateTime(at(-kStormHour / 2)).longitude(), 5);
    }
    {
        // One timed sample in each track is still a track of two.
        const HVStorm storm = stormWith({untimed, sample(0, at(-kStormHour))}, {sample(10, at())});
        EXPECT_DOUBLE_EQ(storm.stormSampleForDateTime(at(-kStormHour / 2)).longitude(), 5);
    }
    EXPECT_EQ(stormWith({untimed}, {untimed}).stormSampleForDateTime(at()), HVStormSample());
}

TEST(HVStormSampling, AfterTheLastObservationOfAStormWithoutForecast) {
    const std::vector<HVStormSample> obs{sample(0, at(-kStormHour)), sample(10, at())};
    const HVStorm storm = stormWith(obs, {});
    // With no forecast, the last observation ends the track.
    EXPECT_EQ(storm.stormSampleForDateTime(at(kStormHour)), obs.back());
    EXPECT_DOUBLE_EQ(storm.stormSampleForDateTime(at(-kStormHour / 2)).longitude(), 5);
}

TEST(HVStormSampling, RoundToInt32) {
    // Halves round away from zero, values beyond the range stop at its limits and NaN becomes 0; a
    // plain cast of those last inputs would be undefined behaviour.
    const std::pair<double, int32_t> cases[] = {
        {1.5, 2},          {-1.5, -2},         {1.49, 1}, {-0.5, -1},
        {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {NAN, 0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(roundToInt32(in), out) << in;
}
