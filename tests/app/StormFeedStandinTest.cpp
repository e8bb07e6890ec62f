// The stand-in's storm feed as the app gets it: every storm reads, the one whose forecast
// crosses 180 degrees moves smoothly across it, and samples with missing fields sample; an
// answer that cannot be read keeps the storms read.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "app/storms/HVStormReader.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "streaming/WorldMapDataService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestDates.h"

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

// The feed through the weather-data service while the stand-in answers it with what cannot be
// read (half the feed, nothing at all, a document 200,000 elements deep): the storms read stay,
// and the feed is asked for again after the pause of a failed answer, not six minutes later;
// once the service answers the feed again, the failures end.
TEST(StormFeedThroughTheDataService, AnUnreadableAnswerKeepsTheStorms) {
    apptest::widgetsApp();
    testsupport::StandinProcess standin;
    double clock = testsupport::systemSeconds();
    auto data = streaming::WorldMapDataService::create(
        nullptr, [&clock] { return clock; }, standin.base());
    HVStormReader reader;
    std::optional<uint64_t> readRevision;
    // The reader reads each feed the service has anew, as the globe does.
    auto read = [&] {
        const auto& feed = data->tropicalStormData();
        if (!feed || readRevision == data->tropicalStormDataRevision()) return;
        readRevision = data->tropicalStormDataRevision();
        (void)reader.readStormData(std::string(feed->begin(), feed->end()),
                                   QDateTime::currentDateTimeUtc());
    };
    const std::string feed = "/storms/tc.xml";
    // The catalogue names the feed.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            data->checkConnectionHealth();
            return data->isGRIBServiceInfoLoaded() && data->tropicalStormData().has_value();
        },
        10));
    read();
    ASSERT_EQ(reader.storms().size(), 3u);
    const uint64_t revision = data->tropicalStormDataRevision();

    for (const char* fault : {"malformed", "empty", "deep"}) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(standin.setFault(feed, fault), 200);
        const int failures = data->stormFeedFailureCount();
        const size_t from = standin.log().size();
        for (int time = 1; time <= 2; ++time) {
            clock = *data->nextStormFeedRequestTime();  // the renewal, then the pause
            data->checkConnectionHealth();
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return data->stormFeedFailureCount() == failures + time; }, 10));
            read();
            EXPECT_TRUE(standin.waitForLog("GET " + feed, time, from, 10));
            EXPECT_EQ(standin.logCount("GET " + feed, from), time);
            EXPECT_EQ(data->tropicalStormDataRevision(), revision);
            EXPECT_EQ(reader.storms().size(), 3u);
            EXPECT_LE(*data->nextStormFeedRequestTime() - clock,
                      streaming::WorldMapDataService::kMaxCatalogueRetrySeconds);
        }
        ASSERT_EQ(standin.clearFaults(), 200);
        clock = *data->nextStormFeedRequestTime();
        data->checkConnectionHealth();
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return data->stormFeedFailureCount() == 0; }, 10));
        read();
        EXPECT_EQ(reader.storms().size(), 3u);
    }
}
