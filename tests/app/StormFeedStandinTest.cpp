// The stand-in's storm feed as the app gets it: every storm reads, the one whose forecast
// crosses 180 degrees moves smoothly across it, and samples with missing fields sample.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "app/storms/HVStormReader.h"
#include "platform/Http.h"
#include "tests/support/StandinProcess.h"

using namespace app;

namespace {

class StormFeedStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reader = std::make_unique<HVStormReader>();
        testsupport::StandinProcess standin;
        const auto result = platform::httpGet(standin.url("/storms/tc.xml"));
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.response.status, 200);
        const auto status =
            reader->readStormData(result.response.body, QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(status.ok()) << status.error().description;
    }
    static void TearDownTestSuite() { reader.reset(); }

    static const HVStorm& storm(const QString& name) {
        for (const auto& s : reader->storms())
            if (s.name() == name) return s;
        throw std::runtime_error("no storm " + name.toStdString());
    }

    static inline std::unique_ptr<HVStormReader> reader;
};

// Degrees between two longitudes along the shorter way round.
double separation(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

}  // namespace

TEST_F(StormFeedStandin, EveryStormReads) {
    ASSERT_EQ(reader->storms().size(), 3u);
    EXPECT_EQ(reader->storms()[0].name(), "Sample");
    for (const auto& s : reader->storms()) {
        SCOPED_TRACE(s.name().toStdString());
        EXPECT_GE(s.obs().size(), 3u);
        EXPECT_GE(s.forecast().size(), 6u);
        ASSERT_TRUE(s.cone10());
        EXPECT_GE(s.cone10()->size(), 5u);
    }
}

TEST_F(StormFeedStandin, TheMarkerOfTheStormCrossing180StaysNearIt) {
    const HVStorm& s = storm("Sample Dateline");
    const QDateTime first = *s.obs().front().validDateTime();
    const QDateTime last = *s.forecast().back().validDateTime();
    double previous = s.stormSampleForDateTime(first).longitude();
    for (QDateTime t = first.addSecs(-3600); t <= last.addSecs(3600); t = t.addSecs(900)) {
        SCOPED_TRACE(t.toString(Qt::ISODate).toStdString());
        const double lon = s.stormSampleForDateTime(t).longitude();
        EXPECT_LT(separation(lon, 180), 10);
        EXPECT_LT(std::abs(lon - previous), 1) << "a step of 15 minutes";
        previous = lon;
    }
}

TEST_F(StormFeedStandin, TheConeCutAt180IsOneOutline) {
    const auto& cone = *storm("Sample Dateline").cone10();
    for (size_t i = 0; i < cone.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(cone[i].x, -360);
        EXPECT_LE(cone[i].x, 0);
        const auto& next = cone[(i + 1) % cone.size()];
        EXPECT_LT(std::hypot(next.x - cone[i].x, next.y - cone[i].y), 10);
    }
}

TEST_F(StormFeedStandin, SamplesWithMissingFieldsSample) {
    const HVStorm& s = storm("Sample Sparse");
    ASSERT_EQ(s.forecast().size(), 6u);
    EXPECT_EQ(s.obs()[1].gust_kt(), 50);   // no gust: the one before, at least the wind
    EXPECT_EQ(s.obs()[2].stage(), "TS");   // carried
    EXPECT_EQ(s.forecast()[1].hour(), 0);  // carried
    EXPECT_FALSE(s.forecast()[2].validDateTime());
    // A quarter of the way from the forecast at 12 hours to the one at 36; the one at 24 has
    // no time and takes no part.
    const QDateTime t = s.forecast()[1].validDateTime()->addSecs(6 * 3600);
    EXPECT_NEAR(s.stormSampleForDateTime(t).longitude(), (75.2 * 3 + 73.0) / 4, 1e-9);
}
